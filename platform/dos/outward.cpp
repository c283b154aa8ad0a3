// OUTWARD.COM: the intro on the real machine.
#include "platform/dos/runtime.h"
#include "sequence/intro.h"

int outward::dos::dos_main() {
  run_intro();
  return 0;
}

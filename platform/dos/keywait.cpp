// KEYWAIT.COM: waits for a key typed after it starts, without echo. make
// dos-run runs it after OUTWARD.COM so that the credits stay until a key and
// DOSBox then closes. Keys typed earlier are dropped first: an extended key
// that ended the animation leaves its second code waiting, and DOS's PAUSE
// would take that at once and close DOSBox as soon as the credits appear.
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"

namespace {

constexpr std::uint8_t FLUSH_THEN_INPUT = 0x0C;  // int 21h: empty the type-ahead, then...
constexpr std::uint8_t INPUT_NO_ECHO = 0x08;     // ...read one character without echo

}  // namespace

int outward::dos::dos_main() {
  dos_al(FLUSH_THEN_INPUT, INPUT_NO_ECHO);
  return 0;
}

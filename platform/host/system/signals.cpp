#include "platform/host/system/signals.h"

#include <pthread.h>

#include <csignal>
#include <initializer_list>

namespace outward::host {

namespace {
volatile std::sig_atomic_t received_signal = 0;

void on_signal(int sig) {
  if (received_signal == 0) received_signal = sig;
}
}  // namespace

void install_signal_handlers() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal cuts a sleep short
  for (int sig : ENDING_SIGNALS) {
    struct sigaction old = {};
    // An ignored signal (SIGHUP under nohup) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  // A write to a pipe without reader, or beyond the file size limit, fails
  // with its cause (EPIPE, EFBIG) instead of killing the program unfinished.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : {SIGPIPE, SIGXFSZ}) sigaction(sig, &ignore, nullptr);
}

void block_ending_signals(sigset_t& old) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int sig : ENDING_SIGNALS) sigaddset(&signals, sig);
  pthread_sigmask(SIG_BLOCK, &signals, &old);
}

int pending_signal() {
  return received_signal;
}

}  // namespace outward::host

#include <pthread.h>
#include <time.h>

#include <csignal>

#include "platform/host/frontend.h"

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

std::uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleep_until_ns(std::uint64_t t_ns) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(t_ns / 1000000000u);
  ts.tv_nsec = static_cast<long>(t_ns % 1000000000u);
  // A signal cuts the sleep short, so the frame point that follows can act on it.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

void Presenter::wait_until(std::uint64_t t_ns) {
  sleep_until_ns(t_ns);
}

void Presenter::finish(vga::Machine&, bool) {}

}  // namespace outward::host

// The front-end hooks of the emulated machine for the native program.
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/host/app/session.h"
#include "platform/host/files/trace.h"

namespace outward::host {

Session session;

double session_seconds(const vga::Machine& m) {
  if (!m.config.realtime) return -1;
  return static_cast<double>(session.frame_began_ns - session.start_ns) / 1e9;
}

namespace {

void stop_if_signalled() {
  if (const int sig = pending_signal()) throw Quit{128 + sig, {}, false};
  // A reader that went away ends the run as SIGPIPE would, quietly.
  if (output_reader_gone()) throw Quit{128 + SIGPIPE, {}, false};
}

}  // namespace

}  // namespace outward::host

namespace outward::vga {

using host::session;

void frontend_frame(Machine& m) {
  if (m.config.realtime) session.frame_began_ns = host::monotonic_ns();
  host::stop_if_signalled();
  if (session.presenter != nullptr) session.presenter->present(m);
  for (host::FrameSink* sink : session.sinks) sink->frame(m);
  session.sinks_fed = true;
  // The events of each frame leave when it is shown: a reader of a pipe
  // (--trace >(jq .)) follows the run as it goes.
  if (session.trace != nullptr) std::fflush(session.trace);
}

void frontend_poll(Machine&) {
  host::stop_if_signalled();
}

std::uint64_t frontend_now_ns() {
  return host::monotonic_ns();
}

void frontend_sleep_until_ns(std::uint64_t t) {
  if (session.presenter != nullptr) {
    session.presenter->wait_until(t);
  } else {
    host::sleep_until_ns(t);
  }
}

void frontend_output(const char* bytes, std::size_t count) {
  if (!session.credits_to_stdout || session.stdout_errno != 0) return;
  if (std::fwrite(bytes, 1, count, stdout) != count || std::fflush(stdout) != 0) {
    session.stdout_errno = errno != 0 ? errno : EIO;
    host::note_write_failure(session.stdout_errno);
  }
}

void frontend_event(const Machine& m, const Event& e) {
  if (e.op == Event::READ_KEY && !session.window_taken) {
    session.window_at_key.assign(m.display.window, m.display.window + WINDOW_SIZE);
    session.window_taken = true;
  }
  if (session.trace != nullptr) host::trace_event(session.trace, m, e, host::session_seconds(m));
}

}  // namespace outward::vga

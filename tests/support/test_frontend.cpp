/*
 * Gives the machine a front end with no screen and no real time: the clock stays at 0 and sleeps
 * return at once. Output and events pile up in globals until the next start_machine.
 */
#include "tests/support/test_frontend.h"

namespace outward::test {

std::vector<Recorded> events;
std::string output;
std::function<void(vga::Machine&)> on_frame;

void start_machine(const vga::Config& config) {
  events.clear();
  output.clear();
  // Set a hook after start_machine, not before.
  on_frame = nullptr;
  vga::machine_start(vga::machine, config);
}

}  // namespace outward::test

namespace outward::vga {

void frontend_frame(Machine& m) {
  if (test::on_frame) test::on_frame(m);
}
void frontend_poll(Machine&) {}
std::uint64_t frontend_now_ns() {
  return 0;
}
void frontend_sleep_until_ns(std::uint64_t) {}
void frontend_output(const char* bytes, std::size_t count) {
  test::output.append(bytes, count);
}
void frontend_event(const Machine& m, const Event& e) {
  // The rgb bytes stay zero for an event without a palette.
  test::Recorded r{e.op, e.value, m.display.frame, {}};
  if (e.rgb != nullptr) {
    for (int i = 0; i < PALETTE_SIZE; ++i) r.rgb[static_cast<std::size_t>(i)] = e.rgb[i];
  }
  test::events.push_back(r);
}

}  // namespace outward::vga

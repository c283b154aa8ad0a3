// Terminal bytes to PC key codes, and the device-attributes reply.
#include "platform/host/terminal/keys.h"

#include <gtest/gtest.h>

namespace outward::host {
namespace {

// The codes DOS reads for the keystrokes: an extended key is 0, then its scan.
std::vector<int> codes(const std::vector<vga::Keystroke>& keys) {
  std::vector<int> c;
  for (const vga::Keystroke& k : keys) {
    c.push_back(k.ch);
    // The scan is kept only behind a 0, so a wrong scan on a printable key doesn't show here;
    // PrintableKeysCarryTheirScanCodes checks those.
    if (k.ch == 0) c.push_back(k.scan);
  }
  return c;
}

const struct Case {
  const char* name;
  // A std::string rather than a char pointer, because the Ctrl+@ case is a single NUL byte that a
  // C string would lose.
  std::string bytes;
  std::vector<int> want;
} CASES[] = {
    {"letters and digits", "aZ9", {'a', 'Z', '9'}},
    {"space and punctuation", " ~/", {' ', '~', '/'}},
    {"Enter", "\r", {13}},
    {"Tab", "\t", {9}},
    {"Backspace (DEL)", "\x7f", {8}},
    {"Ctrl+A and Ctrl+Z", "\x01\x1a", {1, 26}},
    {"Ctrl+C is a code too", "\x03", {3}},
    {"Ctrl+@", std::string(1, '\0'), {0, 0x03}},
    {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 0x48, 0, 0x50, 0, 0x4D, 0, 0x4B}},
    {"cursor keys, application mode", "\x1bOA\x1bOD", {0, 0x48, 0, 0x4B}},
    {"Home and End",
     "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH",
     {0, 0x47, 0, 0x4F, 0, 0x47, 0, 0x4F, 0, 0x47}},
    {"Insert, Delete, Page Up, Page Down",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {0, 0x52, 0, 0x53, 0, 0x49, 0, 0x51}},
    {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 0x3B, 0, 0x3C, 0, 0x3D, 0, 0x3E}},
    {"F5 to F12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {0, 0x3F, 0, 0x40, 0, 0x41, 0, 0x42, 0, 0x43, 0, 0x44, 0, 0x85, 0, 0x86}},
    {"F1 on the Linux console", "\x1b[[A\x1b[[E", {0, 0x3B, 0, 0x3F}},
    {"modifiers are dropped", "\x1b[1;5A\x1b[1;2P\x1b[3;3~", {0, 0x48, 0, 0x3B, 0, 0x53}},
    {"Shift+Tab", "\x1b[Z", {0, 0x0F}},
    {"Esc then a key (Alt+x)", "\x1bx", {27, 'x'}},
    {"two Escs: the first is alone", "\x1b\x1b[A", {27, 0, 0x48}},
    {"replies and unknown sequences are nothing", "\x1b[?62;4c\x1b[12;40R\x1b[99~\x1bOz", {}},
    {"a sequence cut by a control byte", "\x1b[12\rq", {13, 'q'}},
    {"UTF-8 in code page 437", "\xc3\xa9\xc2\xa3\xe2\x96\x91", {0x82, 0x9C, 0xB0}},
    {"UTF-8 without a CP437 form is dropped", "\xe2\x82\xacok", {'o', 'k'}},
    {"stray continuation bytes are dropped", "\x80\xbfx", {'x'}},
};

TEST(KeyDecoder, SequencesBecomeDosCodes) {
  for (const Case& c : CASES) {
    KeyDecoder d;
    std::vector<vga::Keystroke> keys;
    // The clock stays at 0 and expire_keys isn't called, so each case must be settled by its bytes
    // alone, with nothing left pending. In the two-Escs case it is the second Esc that settles the
    // first.
    decode_keys(d, c.bytes, 0, keys);
    EXPECT_EQ(codes(keys), c.want) << c.name;
    EXPECT_EQ(d.pending, "") << c.name;
  }
}

// Feeds the same table one byte per call, so the decoder must carry its state between calls: the
// two bytes of \xc3\xa9 come separately and still give the one code 0x82. The time is the same for
// each byte, so no timeout can come between them.
TEST(KeyDecoder, SequencesSplitAcrossReadsDecodeTheSame) {
  for (const Case& c : CASES) {
    KeyDecoder d;
    std::vector<vga::Keystroke> keys;
    for (char b : c.bytes) decode_keys(d, std::string_view(&b, 1), 1000, keys);
    EXPECT_EQ(codes(keys), c.want) << c.name;
  }
}

// A scan code names the key and not the character, so shifted pairs share one: '1' and '!' are
// both 0x02.
TEST(KeyDecoder, PrintableKeysCarryTheirScanCodes) {
  struct Key {
    char ch;
    std::uint8_t scan;
  } keys[] = {{'a', 0x1E}, {'A', 0x1E}, {'q', 0x10}, {'m', 0x32}, {'1', 0x02},  {'!', 0x02},
              {'0', 0x0B}, {' ', 0x39}, {'/', 0x35}, {'?', 0x35}, {'\\', 0x2B}, {'`', 0x29}};
  for (const Key& k : keys) {
    KeyDecoder d;
    std::vector<vga::Keystroke> out;
    decode_keys(d, std::string(1, k.ch), 0, out);
    // Stops the test before out[0] is read from an empty vector.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].scan, k.scan) << k.ch;
  }
  KeyDecoder d;
  std::vector<vga::Keystroke> out;
  // Ends in an Esc that could still begin a sequence. The two calls at the timeout must bring it
  // out exactly once, which makes three keys with cursor up and Enter.
  decode_keys(d, "\x1b[A\r\x1b", 0, out);
  decode_keys(d, "", ESC_TIMEOUT_NS, out);
  expire_keys(d, ESC_TIMEOUT_NS, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].scan, 0x48);
  EXPECT_EQ(out[1].scan, 0x1C);
  EXPECT_EQ(out[2].scan, 0x01);
}

TEST(KeyDecoder, ALoneEscCountsOnceNothingFollowsInTime) {
  // Starting well above zero shows up a wait that is counted from 0 instead of from the arrival of
  // the pending byte.
  const std::uint64_t t0 = 5'000'000'000;
  struct Step {
    std::uint64_t at;       // after t0
    const char* bytes;      // null: only the clock moves
    std::vector<int> want;  // all codes so far
  };
  // In the fourth script the new Esc arrives at ESC_TIMEOUT_NS - 10 and so is due at 2 *
  // ESC_TIMEOUT_NS - 10. If it kept the first Esc's start time, 27 would already appear at the
  // step before.
  const std::vector<std::vector<Step>> scripts = {
      // Esc alone: nothing until the timeout, then 27.
      {{0, "\x1b", {}}, {ESC_TIMEOUT_NS - 1, nullptr, {}}, {ESC_TIMEOUT_NS, nullptr, {27}}},
      // The rest of the sequence in time: a cursor key, no Esc.
      {{0, "\x1b", {}},
       {ESC_TIMEOUT_NS / 2, "[", {}},
       {ESC_TIMEOUT_NS - 1, "B", {0, 0x50}},
       {2 * ESC_TIMEOUT_NS, nullptr, {0, 0x50}}},
      // Too late: Esc, then the rest as typed.
      {{0, "\x1b[", {}},
       {ESC_TIMEOUT_NS, nullptr, {27, '['}},
       {ESC_TIMEOUT_NS + 1, "B", {27, '[', 'B'}}},
      // A new Esc after a finished sequence waits its own full time.
      {{0, "\x1b", {}},
       {ESC_TIMEOUT_NS - 10, "[A\x1b", {0, 0x48}},
       {ESC_TIMEOUT_NS, nullptr, {0, 0x48}},
       {2 * ESC_TIMEOUT_NS - 10, nullptr, {0, 0x48, 27}}},
      // A cut-off UTF-8 character is dropped.
      {{0, "\xe2\x96", {}}, {ESC_TIMEOUT_NS, nullptr, {}}, {ESC_TIMEOUT_NS, "x", {'x'}}},
  };
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    KeyDecoder d;
    std::vector<vga::Keystroke> keys;
    for (const Step& step : scripts[i]) {
      // Bytes go in before the clock is checked for the same moment, so a sequence finished at
      // ESC_TIMEOUT_NS - 1 counts as in time. The keys pile up over the steps, as want expects.
      if (step.bytes != nullptr) decode_keys(d, step.bytes, t0 + step.at, keys);
      // The result is the time at which the pending bytes run out, or 0 when nothing is pending,
      // so a caller can tell how long it may wait.
      const std::uint64_t next = expire_keys(d, t0 + step.at, keys);
      EXPECT_EQ(codes(keys), step.want) << "script " << i << " at " << step.at;
      EXPECT_EQ(next != 0, !d.pending.empty()) << "script " << i;
      if (next != 0) {
        EXPECT_EQ(next, d.pending_since_ns + ESC_TIMEOUT_NS);
      }
    }
  }
}

// Sixels are parameter 4, matched as a whole number at any place in the list. A complete reply
// without it is still found and removed, while an unfinished one stays in the bytes so that a
// later read can complete it.
TEST(DeviceAttributes, TheReplySaysWhetherSixelsShow) {
  struct ReplyCase {
    std::string bytes;
    bool found, sixel;
    std::string rest;
  } cases[] = {
      {"\x1b[?62;4;6;22c", true, true, ""},
      {"\x1b[?64;1;2;6;9;15;18;21;22c", true, false, ""},
      {"\x1b[?1;2c", true, false, ""},
      {"\x1b[?4c", true, true, ""},
      {"\x1b[?14;44c", true, false, ""},           // 14 and 44 are not 4
      {"ab\x1b[?62;4cq", true, true, "abq"},       // keys typed around it stay
      {"\x1b[?62;4", false, false, "\x1b[?62;4"},  // not complete yet
      {"\x1b[A", false, false, "\x1b[A"},
  };
  for (ReplyCase& c : cases) {
    bool sixel = false;
    std::string bytes = c.bytes;
    EXPECT_EQ(take_device_attributes(bytes, sixel), c.found) << c.bytes.substr(1);
    EXPECT_EQ(sixel, c.sixel) << c.bytes.substr(1);
    EXPECT_EQ(bytes, c.rest) << c.bytes.substr(1);
  }
}

// The reply gives the height before the width: 6;20;10 is a cell 10 wide and 20 high. A report
// that starts with 4 is passed over and left in place, even when the wanted one follows it.
TEST(CellSize, TheReplyGivesTheCellInPixels) {
  struct SizeCase {
    std::string bytes;
    bool found;
    int w, h;
    std::string rest;
  } cases[] = {
      {"\x1b[6;20;10t", true, 10, 20, ""},
      {"x\x1b[6;17;8ty", true, 8, 17, "xy"},
      {"\x1b[6;0;10t", false, 0, 0, "\x1b[6;0;10t"},  // no size is no answer
      {"\x1b[6;20t", false, 0, 0, "\x1b[6;20t"},
      {"\x1b[6;20;10", false, 0, 0, "\x1b[6;20;10"},  // not complete yet
      {"\x1b[4;400;800t\x1b[6;16;9t", true, 9, 16, "\x1b[4;400;800t"},
  };
  for (SizeCase& c : cases) {
    // Both start at 0, the value the failing cases expect, so a refused reply must not leave half
    // a size behind.
    int w = 0, h = 0;
    std::string bytes = c.bytes;
    EXPECT_EQ(take_cell_size(bytes, w, h), c.found) << c.bytes.substr(1);
    EXPECT_EQ(std::pair(w, h), std::pair(c.w, c.h)) << c.bytes.substr(1);
    EXPECT_EQ(bytes, c.rest) << c.bytes.substr(1);
  }
}

}  // namespace
}  // namespace outward::host

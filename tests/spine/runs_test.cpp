// Whole runs of the built program, checked through its trace and dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "assets/assets.h"
#include "platform/vga/display.h"
#include "tests/support/run_program.h"

namespace outward {
namespace {

using test::read_file;
using test::run_program;

// Runs the built program with scripted arguments in a scratch directory and judges it by exit
// status, captured output and the files it leaves. A trace holds one JSON object per line;
// parse_trace turns it into records, and field pulls single values out of the text each record
// keeps. Most checks address records by position, so a test first fixes the record count or order
// and then indexes. Window and text dumps are compared as raw bytes, against another run or
// against the asset arrays this test shares with the program.
struct Line {
  std::string op;
  std::uint64_t frame;
  std::string rest;  // the whole object
};

// The value of "name" in a flat JSON object: a number, a string's text or an array.
std::string field(const std::string& object, const std::string& name) {
  // The quotes and colon keep a value from passing for a name: in a record with
  // "op":"round","round":2 the search skips the first "round", which no colon follows.
  const std::string key = "\"" + name + "\":";
  const auto at = object.find(key);
  // An absent name and an empty string value both come back as "", so a caller can't tell them
  // apart.
  if (at == std::string::npos) return "";
  std::size_t begin = at + key.size(), end;
  // Text runs to the next quote with no handling of escapes, so this serves only values without
  // quotes inside.
  if (object[begin] == '"') {
    ++begin;
    end = object.find('"', begin);
  } else if (object[begin] == '[') {
    // The + 1 keeps the closing bracket, so an array comes back whole, as "[15,1]". A nested array
    // would be cut at its first closing bracket.
    end = object.find(']', begin) + 1;
  } else {
    end = object.find_first_of(",}", begin);
  }
  return object.substr(begin, end - begin);
}

std::vector<Line> parse_trace(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string s;
  while (std::getline(in, s)) {
    // The prefix test must stay first: it fails on an empty line, and the short circuit then keeps
    // back() from being called on an empty string.
    const bool shaped = s.rfind("{\"frame\":", 0) == 0 && s.back() == '}' &&
                        s.find(",\"op\":\"") != std::string::npos;
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value. A malformed line is reported and dropped, which moves every later record down by
    // one index.
    EXPECT_TRUE(shaped) << s.substr(0, 80);
    if (!shaped) continue;
    lines.push_back({field(s, "op"), std::stoull(field(s, "frame")), s});
  }
  return lines;
}

// Two lowercase digits a byte, high half first, to match the trace's "rgb" text: a 768-byte
// palette gives 1536 characters.
std::string hex(const std::uint8_t* bytes, int n) {
  static const char* D = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += D[bytes[i] >> 4];
    s += D[bytes[i] & 15];
  }
  return s;
}

class Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the test, and all runs within one test share it. Tests that
    // need to compare runs give their files different names or read them before the next run.
    dir = test::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  test::Run outward(const std::vector<std::string>& args) { return run_program(args, dir); }
  std::string dir;
};

TEST_F(Runs, TraceOfAWholeRun) {
  const auto r =
      outward({"--display", "none", "--clock", "1", "--press-after", "20", "--trace", "t.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto t = parse_trace(read_file(dir + "/t.jsonl"));
  ASSERT_EQ(t.size(), 200u);
  std::vector<std::string> ops;
  for (const Line& l : t) ops.push_back(l.op);
  // Record positions that follow from this list: 0 mode, 1 the black palette, 2 to 65 fade-in, 66
  // key, 67 to 130 fade-out, 131 mode, 132 palette capture, 133 black again, 134 credits, 135 to
  // 198 last fade, 199 end.
  std::vector<std::string> expected = {"set_video_mode"};
  expected.insert(expected.end(), 65, "set_palette");
  expected.push_back("read_key");
  expected.insert(expected.end(), 64, "set_palette");
  expected.insert(expected.end(), {"set_video_mode", "get_palette", "set_palette", "write_text"});
  expected.insert(expected.end(), 64, "set_palette");
  expected.push_back("end");
  EXPECT_EQ(ops, expected);
  // Modes are traced in decimal: 19 is 13h, the 320 x 200 graphics mode, and 3 is 80 x 25 text.
  EXPECT_EQ(field(t[0].rest, "mode"), "19");
  EXPECT_EQ(field(t[131].rest, "mode"), "3");
  EXPECT_EQ(field(t[66].rest, "code"), "32");
  EXPECT_EQ(field(t[134].rest, "length"), std::to_string(std::strlen(credits_text)));
  EXPECT_EQ(field(t.back().rest, "passes"), "20");
  EXPECT_EQ(field(t.back().rest, "cursor"), "[15,1]");
  // Fades: 64 loads, one frame apart.
  for (std::size_t first : {2u, 67u, 135u}) {
    // Starts at 1 because each load is compared with the one before it. The single black loads at
    // 1 and 133 stay outside the fades.
    for (std::size_t k = 1; k < 64; ++k) {
      EXPECT_EQ(t[first + k].frame, t[first + k - 1].frame + 1) << first + k;
    }
  }
  // The captured palette is the standard text palette; the last load equals it.
  std::uint8_t text_dac[768];
  vga::standard_text_palette(text_dac);
  const std::string captured = field(t[132].rest, "rgb");
  EXPECT_EQ(captured, hex(text_dac, 768));
  EXPECT_EQ(field(t[198].rest, "rgb"), captured);
  EXPECT_EQ(field(t[133].rest, "rgb"), std::string(1536, '0'));
  // The fade-in ends on the title palette; the animation took 20 passes, one per frame.
  EXPECT_EQ(field(t[65].rest, "rgb"), hex(palette_store.rgb, 768));
  EXPECT_EQ(t[66].frame, t[65].frame + 21);
  EXPECT_EQ(r.err, "");
}

TEST_F(Runs, SameClockSameRun) {
  const std::vector<std::string> common = {"--display", "none", "--press-after", "300"};
  // The tag goes into every file name, so the dumps of all four runs can lie side by side in one
  // directory.
  auto args = [&](const std::string& clock, const std::string& tag) {
    std::vector<std::string> a = common;
    a.insert(a.end(), {"--clock", clock, "--trace", tag + ".jsonl", "--dump-window", tag + ".win",
                       "--dump-text", tag + ".txt"});
    return a;
  };
  ASSERT_EQ(outward(args("1000", "a")).status, 0);
  ASSERT_EQ(outward(args("1000", "b")).status, 0);
  ASSERT_EQ(outward(args("1001", "c")).status, 0);
  for (const char* ext : {".jsonl", ".win", ".txt"}) {
    EXPECT_EQ(read_file(dir + "/a" + ext), read_file(dir + "/b" + ext)) << ext;
  }
  // Clocks 1000 and 1001 give the same seed (bit 0 is set); 1002 does not.
  EXPECT_EQ(read_file(dir + "/a.win"), read_file(dir + "/c.win"));
  // The seed is the clock with bit 0 set: 1000 and 1001 both give 1001, while 1002 gives 1003.
  ASSERT_EQ(outward(args("1002", "d")).status, 0);
  EXPECT_NE(read_file(dir + "/a.win"), read_file(dir + "/d.win"));
  // The sizes show that the equal dumps above were also complete: the full 64 KB window, not just
  // its 64,000 visible pixels, and 80 x 25 cells of two bytes.
  EXPECT_EQ(read_file(dir + "/a.win").size(), 65536u);
  EXPECT_EQ(read_file(dir + "/a.txt").size(), 4000u);
}

// At --press-after 5 the intro returns 201 frames (196 + 5) after its round
// starts; the credits then hold for --hold seconds, round(S x 70.086) frames
// (2 s: 140, 0 s: none, the default 5 s: 350), and the next round starts.
// Its clock is the first plus the whole seconds of its start frame at
// 800 x 449 / 25,175,000 s a frame: frame 341 is 4.865 s, 682 is 9.731 s.
TEST_F(Runs, LoopRoundsOnTheDisplaysClock) {
  // A round starts 201 + hold frames after the one before, so the default hold gives 0, 551 and
  // 1102. Frame 551 is 7.86 s, hence clock 1007; the fraction is dropped, not rounded.
  struct Case {
    std::vector<std::string> hold;
    std::uint64_t starts[3];
    const char* clocks[3];
  } cases[] = {
      {{"--hold", "2"}, {0, 341, 682}, {"1000", "1004", "1009"}},
      {{"--hold", "0"}, {0, 201, 402}, {"1000", "1002", "1005"}},
      {{}, {0, 551, 1102}, {"1000", "1007", "1015"}},
  };
  for (const Case& c : cases) {
    const std::string what = c.hold.empty() ? "default hold" : "--hold " + c.hold[1];
    std::vector<std::string> args = {"--display",     "none",    "--clock",       "1000",
                                     "--press-after", "5",       "--loop",        "3",
                                     "--trace",       "t.jsonl", "--record-size", "native"};
    args.insert(args.end(), c.hold.begin(), c.hold.end());
    // A frame of each round's animation, the pass before the key.
    for (int k = 0; k < 3; ++k) {
      // With a hold of 2 s these are "70:0.png", "411:1.png" and "752:2.png". Each lies one frame
      // before the key is read at start + 71.
      args.insert(args.end(), {"--screenshot", std::to_string(c.starts[k] + 70) + ":" +
                                                   std::to_string(k) + ".png"});
    }
    const auto r = outward(args);
    ASSERT_EQ(r.status, 0) << what << ": " << r.err;
    const std::string trace = read_file(dir + "/t.jsonl");
    const auto t = parse_trace(trace);
    std::vector<std::size_t> rounds;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i].op == "round") rounds.push_back(i);
    }
    ASSERT_EQ(rounds.size(), 3u) << what;
    for (std::size_t k = 0; k < 3; ++k) {
      const Line& round = t[rounds[k]];
      EXPECT_EQ(round.frame, c.starts[k]) << what << " round " << k + 1;
      EXPECT_EQ(field(round.rest, "round"), std::to_string(k + 1)) << what;
      EXPECT_EQ(field(round.rest, "clock"), c.clocks[k]) << what << " round " << k + 1;
      // A whole intro each time, from the mode switch to the credits, on the
      // title palette as the program was loaded (a round overwrites its copy).
      const std::size_t first = rounds[k] + 1;
      // A round is its marker and 199 records, so first + 199 is the next marker or, after the
      // last round, the end record.
      ASSERT_LT(first + 199, t.size()) << what;
      EXPECT_EQ(t[first].op, "set_video_mode") << what;
      EXPECT_EQ(t[first].frame, c.starts[k]) << what;
      EXPECT_EQ(t[first + 66].op, "read_key") << what;
      EXPECT_EQ(t[first + 66].frame, c.starts[k] + 71) << what;
      EXPECT_EQ(field(t[first + 65].rest, "rgb"), hex(palette_store.rgb, 768)) << what;
      EXPECT_EQ(t[first + 198].frame, c.starts[k] + 201) << what << ": the last fade step";
    }
    EXPECT_EQ(t.size(), 3u * 200u + 1u) << what;
    EXPECT_EQ(t.back().op, "end");
    // The end comes one frame after the last fade step whatever the hold is, so no hold follows
    // the final round.
    EXPECT_EQ(t.back().frame, c.starts[2] + 202) << what;
    // Three clocks, three seeds: the stars differ each round.
    const std::string shots[] = {read_file(dir + "/0.png"), read_file(dir + "/1.png"),
                                 read_file(dir + "/2.png")};
    // All three pairs are needed, as two unequal neighbours don't rule out that the first and
    // third are alike.
    EXPECT_NE(shots[0], shots[1]) << what;
    EXPECT_NE(shots[1], shots[2]) << what;
    EXPECT_NE(shots[0], shots[2]) << what;
    // The same command line, the same rounds.
    ASSERT_EQ(outward(args).status, 0);
    EXPECT_EQ(read_file(dir + "/t.jsonl"), trace) << what;
  }
  // Without --loop, no round is marked.
  ASSERT_EQ(outward({"--display", "none", "--press-after", "0", "--trace", "t.jsonl"}).status, 0);
  EXPECT_EQ(read_file(dir + "/t.jsonl").find("\"round\""), std::string::npos);
}

TEST_F(Runs, WindowDumpIsTakenWhenTheKeyIsRead) {
  ASSERT_EQ(
      outward({"--display", "none", "--clock", "7", "--press-after", "0", "--dump-window", "w"})
          .status,
      0);
  const std::string w = read_file(dir + "/w");
  ASSERT_EQ(w.size(), 65536u);
  // No pass ran: the picture at rows 50 to 149 and nothing else.
  for (int i = 0; i < 64000; ++i) {
    // Row 50 begins at 50 x 320 = 16000 and row 150 at 48000, so the picture's own index is i -
    // 16000.
    const std::uint8_t expected = i >= 16000 && i < 48000 ? title_picture[i - 16000] : 0;
    ASSERT_EQ(static_cast<std::uint8_t>(w[static_cast<std::size_t>(i)]), expected) << i;
  }
  ASSERT_EQ(
      outward({"--display", "none", "--clock", "7", "--press-after", "50", "--dump-window", "w"})
          .status,
      0);
  // Both runs use clock 7, so the first dump serves as the background and each differing byte is a
  // star's pixel. Stars that share a pixel count once, hence a range and not an exact number.
  int stars = 0;
  const std::string w50 = read_file(dir + "/w");
  for (int i = 0; i < 65536; ++i)
    stars += w50[static_cast<std::size_t>(i)] != w[static_cast<std::size_t>(i)];
  EXPECT_GT(stars, 200);
  EXPECT_LE(stars, 300) << "at most one pixel per star";
}

TEST_F(Runs, TextDumpAndCreditsOnRedirectedOutput) {
  const auto r = outward({"--display", "none", "--clock", "1", "--dump-text", "screen.bin"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, credits_text) << "the credits, byte for byte";
  const std::string s = read_file(dir + "/screen.bin");
  // Must hold before cell is used, since substr throws when its start lies past the end.
  ASSERT_EQ(s.size(), 4000u);
  // Rows and columns count from 1, and a cell is its character followed by its attribute: cell(11,
  // 1) starts at byte 10 x 80 x 2 = 1600.
  auto cell = [&](int row, int col) {
    return s.substr(static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2), 2);
  };
  EXPECT_EQ(cell(1, 38), std::string("A\x0f"));
  EXPECT_EQ(cell(1, 39), std::string("n\x07"));
  EXPECT_EQ(cell(11, 1), std::string("\xc4\x08"));
  EXPECT_EQ(cell(2, 1), std::string(" \x07"));
}

TEST_F(Runs, PassRates) {
  struct Case {
    const char* rate;
    std::uint64_t frames_for_100;  // frames between the fade-in's end and the key read
  } cases[] = {{"70", 101}, {"35", 201}, {"0", 0}, {"140", 51}};
  for (const Case& c : cases) {
    const auto r = outward({"--display", "none", "--clock", "1", "--press-after", "100",
                            "--pass-rate", c.rate, "--trace", "t"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto t = parse_trace(read_file(dir + "/t"));
    ASSERT_EQ(t[66].op, "read_key");
    // Passes and frames don't line up exactly: at 70.086 frames a second, 100 passes at 35 a
    // second last 200.2 frames. One frame either way is therefore accepted.
    EXPECT_NEAR(static_cast<double>(t[66].frame - t[65].frame),
                static_cast<double>(c.frames_for_100), 1)
        << c.rate;
    // The rate may change only how long the passes take, not how many run before the key.
    EXPECT_EQ(field(t.back().rest, "passes"), "100");
  }
}

TEST_F(Runs, AllocationFailureSeam) {
  const auto r =
      outward({"--display", "none", "--fail-alloc", "1", "--trace", "t", "--dump-text", "s"});
  ASSERT_EQ(r.status, 0);
  const auto t = parse_trace(read_file(dir + "/t"));
  // With the first allocation refused, only the two mode switches and the end remain: no palette
  // load, key or credits, yet the exit status is still 0.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(field(t[0].rest, "mode"), "19");
  EXPECT_EQ(field(t[1].rest, "mode"), "3");
  EXPECT_EQ(t[2].op, "end");
  EXPECT_EQ(r.out, "");
  // The text screen as the mode switch leaves it: 2000 spaces with attribute 07h, 4000 bytes in
  // all.
  std::string blank;
  for (int i = 0; i < 2000; ++i) blank += std::string(" \x07");
  EXPECT_EQ(read_file(dir + "/s"), blank);
}

TEST_F(Runs, BadCommandLines) {
  // Each row is added to an otherwise valid command line. Several sit just past a limit, such as
  // 4294967296, one more than 32 bits hold, or 86401, one second over a day; others repeat an
  // option or give one without the option it depends on.
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},
      {"--display"},
      {"--display", "vga"},
      {"--clock", "-1"},
      {"--clock", "4294967296"},
      {"--clock", "noon"},
      {"--press-after", "-5"},
      {"--press-after", "1e400"},
      {"--pass-rate", "-1"},
      {"--pass-rate", "nan"},
      {"--pass-rate", "inf"},
      {"--window-size", "big"},
      {"--window-size", "0x100"},
      {"--window-size", "99999999x2"},
      {"--record-size", "10"},
      {"--screenshot", "12"},
      {"--screenshot", "x:a.png"},
      {"--screenshot", "5:a.jpg"},
      {"--aspect", "16:9"},
      {"--terminal-graphics", "ascii"},
      {"--font", "missing.psf"},
      {"--font", "notafont.psf"},
      {"--trace", "."},
      {"--trace", "no/such/folder/t.jsonl"},
      {"--dump-window", "/proc/outward-nope"},
      {"--dump-text", ""},
      {"extra-argument"},
      {"--loop", "0"},
      {"--loop", "many"},
      {"--loop", "4294967296"},
      {"--loop", "2", "--loop", "3"},
      {"--hold", "5"},
      {"--loop", "--hold", "-1"},
      {"--loop", "--hold", "86401"},
      {"--loop", "--hold", "1e6"},
      {"--loop", "--hold", "5s"},
      {"--loop", "--hold", "nan"},
      {"--loop", "--hold", "2", "--hold", "3"},
      {"--record-loop"},
      {"--record-loop", "--record", "r.mp4"},
  };
  // The file has to exist so that its case fails on the content; missing.psf covers the absent
  // file.
  std::FILE* junk = std::fopen((dir + "/notafont.psf").c_str(), "wb");
  std::fputs("this is not a font", junk);
  std::fclose(junk);
  for (const auto& args : cases) {
    std::vector<std::string> full = {"--display", "none", "--trace", "ok.jsonl"};
    full.insert(full.end(), args.begin(), args.end());
    // Removes "--trace ok.jsonl", at positions 2 and 3, when the case brings its own --trace, so
    // that the bad path is what gets refused and not a repeated option.
    if (args[0] == "--trace") full.erase(full.begin() + 2, full.begin() + 4);
    const auto r = outward(full);
    std::string what;
    for (const std::string& a : args) what += (what.empty() ? "" : " ") + a;
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err.rfind("outward: ", 0), 0u) << what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    // Every other case asks for ok.jsonl, so this also proves that a refused command line leaves
    // no trace file behind. The directory is shared, so one leftover would fail the later cases
    // too.
    EXPECT_EQ(test::list_dir(dir), std::vector<std::string>{"notafont.psf"})
        << what << " left a file";
  }
}

TEST_F(Runs, HelpAndVersion) {
  const auto help = outward({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "--press-after", "EXIT STATUS", "EXAMPLES"}) {
    EXPECT_NE(help.out.find(section), std::string::npos) << section;
  }
  const auto version = outward({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the prefix is compared, which lets the version change without touching the test.
  EXPECT_EQ(version.out.rfind("outward ", 0), 0u);
}

}  // namespace
}  // namespace outward

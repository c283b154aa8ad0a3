// A refused command line is one line in the program's own words: which option,
// what it takes, and the value given. None of the parser's own phrasing.
#include "platform/host/app/options.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace outward::host {
namespace {

// Holds the command line parser to exact wording: each refused line pairs its arguments with the
// one full message expected for it. The tables go through expect_refused, which calls refusal_of
// for a row and compares the exit status and the text. Accepted values are checked by calling
// parse_options directly and reading the Options it filled. The program name is not part of args,
// because it is added in front when argv is built.
struct Refused {
  std::vector<std::string> args;
  std::string line;
};

// Returns the message and hands back the status through the reference. The Options object is
// thrown away, since a refused line has no values worth reading.
std::string refusal_of(const std::vector<std::string>& args, int& status) {
  std::vector<const char*> argv = {"outward"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  Options options;
  std::string message;
  status = parse_options(static_cast<int>(argv.size()), argv.data(), options, message);
  return message;
}

void expect_refused(const std::vector<Refused>& cases) {
  for (const Refused& c : cases) {
    std::string what;
    // Brackets keep the words apart in a failure report, so an empty argument still shows, as
    // [--clock][].
    for (const std::string& a : c.args) what += "[" + a + "]";
    int status = 0;
    const std::string message = refusal_of(c.args, status);
    EXPECT_EQ(status, 2) << what;
    // The whole line is compared, so a change of wording in the parser has to be made here as
    // well.
    EXPECT_EQ(message, c.line) << what;
  }
}

// Shared by two forms of the message, one for a missing value and one for a bad value.
constexpr const char* CLOCK = "whole number from 0 to 4294967295";

// A missing value is told apart from an empty one: a bare --clock must be followed by something,
// while --clock= is quoted as \"\". Words that start with a dash, such as -5, are still taken as
// the value and quoted back, not treated as options. The limits are tried one past the end:
// 4294967296 for the clock and 9007199254740993 for the key press, where 9007199254740992 is 2 to
// the power 53, beyond which a double cannot hold every whole number.
TEST(OptionErrors, Numbers) {
  const std::string clock = std::string("outward: --clock must be a ") + CLOCK;
  const std::string press =
      "outward: --press-after must be a whole number from 0 to "
      "9007199254740992";
  // 0 is allowed but nothing between 0 and 0.001. That matters for 1e-400, which is too small for
  // a double and would become 0 if only the converted number were checked. At the other end 1e999
  // would overflow to infinity.
  const std::string rate = "outward: --pass-rate must be 0 or a number from 0.001 to 1000000";
  const std::string alloc = "outward: --fail-alloc must be a whole number from 0 to 1000000";
  expect_refused({
      {{"--clock"}, std::string("outward: --clock must be followed by a ") + CLOCK},
      {{"--clock="}, clock + ", not \"\""},
      {{"--clock", ""}, clock + ", not \"\""},
      {{"--clock", "-5"}, clock + ", not \"-5\""},
      {{"--clock", "1.5"}, clock + ", not \"1.5\""},
      {{"--clock", "4294967296"}, clock + ", not \"4294967296\""},
      {{"--clock", "abc"}, clock + ", not \"abc\""},
      {{"--clock", "0x10"}, clock + ", not \"0x10\""},
      {{"--clock", "1e3"}, clock + ", not \"1e3\""},
      {{"--clock", " 1"}, clock + ", not \" 1\""},
      {{"--press-after"},
       "outward: --press-after must be followed by a whole number from 0 to 9007199254740992"},
      {{"--press-after="}, press + ", not \"\""},
      {{"--press-after", "-1"}, press + ", not \"-1\""},
      {{"--press-after", "2.5"}, press + ", not \"2.5\""},
      {{"--press-after", "9007199254740993"}, press + ", not \"9007199254740993\""},
      {{"--press-after", "99999999999999999999999"}, press + ", not \"99999999999999999999999\""},
      {{"--press-after", "many"}, press + ", not \"many\""},
      {{"--pass-rate"},
       "outward: --pass-rate must be followed by 0 or a number from 0.001 to 1000000"},
      {{"--pass-rate="}, rate + ", not \"\""},
      {{"--pass-rate", "-70"}, rate + ", not \"-70\""},
      {{"--pass-rate", "0.0005"}, rate + ", not \"0.0005\""},
      {{"--pass-rate", "1e-400"}, rate + ", not \"1e-400\""},
      {{"--pass-rate", "1000001"}, rate + ", not \"1000001\""},
      {{"--pass-rate", "1e999"}, rate + ", not \"1e999\""},
      {{"--pass-rate", "fast"}, rate + ", not \"fast\""},
      {{"--pass-rate", "nan"}, rate + ", not \"nan\""},
      {{"--pass-rate", "inf"}, rate + ", not \"inf\""},
      {{"--pass-rate", "0x46"}, rate + ", not \"0x46\""},
      {{"--fail-alloc"},
       "outward: --fail-alloc must be followed by a whole number from 0 to 1000000"},
      {{"--fail-alloc", "-1"}, alloc + ", not \"-1\""},
      {{"--fail-alloc", "1000001"}, alloc + ", not \"1000001\""},
  });
}

// Choices are compared as text and exactly: None differs from none by its capital, and 256.0 is
// refused although it equals 256 as a number. A value with a leading dash, such as -16, is
// reported as a bad value of its option and not as an unknown option. The list of choices reads
// the same in both forms of the message.
TEST(OptionErrors, Choices) {
  expect_refused({
      {{"--display"}, "outward: --display must be followed by auto, none, window or terminal"},
      {{"--display="}, "outward: --display must be auto, none, window or terminal, not \"\""},
      {{"--display", "x11"},
       "outward: --display must be auto, none, window or terminal, not \"x11\""},
      {{"--display", "None"},
       "outward: --display must be auto, none, window or terminal, not \"None\""},
      {{"--display", "-1"},
       "outward: --display must be auto, none, window or terminal, not \"-1\""},
      {{"--aspect"}, "outward: --aspect must be followed by 4:3 or square"},
      {{"--aspect", ""}, "outward: --aspect must be 4:3 or square, not \"\""},
      {{"--aspect", "16:9"}, "outward: --aspect must be 4:3 or square, not \"16:9\""},
      {{"--renderer"}, "outward: --renderer must be followed by auto, software or accelerated"},
      {{"--renderer", "gpu"},
       "outward: --renderer must be auto, software or accelerated, not \"gpu\""},
      {{"--terminal-graphics"},
       "outward: --terminal-graphics must be followed by auto, blocks, sixel or kitty"},
      {{"--terminal-graphics="},
       "outward: --terminal-graphics must be auto, blocks, sixel or kitty, not \"\""},
      {{"--terminal-graphics", "ascii"},
       "outward: --terminal-graphics must be auto, blocks, sixel or kitty, not \"ascii\""},
      {{"--terminal-colours"},
       "outward: --terminal-colours must be followed by auto, 24bit, 256 or 16"},
      {{"--terminal-colours", "8"},
       "outward: --terminal-colours must be auto, 24bit, 256 or 16, not \"8\""},
      {{"--terminal-colours", "-16"},
       "outward: --terminal-colours must be auto, 24bit, 256 or 16, not \"-16\""},
      {{"--terminal-colours", "256.0"},
       "outward: --terminal-colours must be auto, 24bit, 256 or 16, not \"256.0\""},
      {{"--record-format"}, "outward: --record-format must be followed by gif, mp4, mkv or webm"},
      {{"--record-format="}, "outward: --record-format must be gif, mp4, mkv or webm, not \"\""},
      {{"--record-format", "avi"},
       "outward: --record-format must be gif, mp4, mkv or webm, not \"avi\""},
  });
}

// Another program's X window to draw into: the id as xwininfo prints it, or
// from XSCREENSAVER_WINDOW; an endless loop unless --loop says, drawn in the
// window presenter only.
TEST(OptionValues, WindowId) {
  // A null env means that the variable stays unset for that row. The id is accepted in
  // hexadecimal, with either case of the x, or in decimal: 44040199 and 0x2a00007 are the same
  // number. When both sources are given, the option wins over the variable, and rounds of 0 stands
  // for the endless loop.
  const struct {
    std::vector<std::string> args;
    const char* env;
    std::uint64_t id;
    std::uint64_t rounds;
  } cases[] = {{{"--window-id", "0x2a00007"}, nullptr, 0x2a00007, 0},
               {{"--window-id", "0X2A00007"}, nullptr, 0x2a00007, 0},
               {{"--window-id", "44040199"}, nullptr, 44040199, 0},
               {{"--window-id", "0x1fffffff", "--loop", "3"}, nullptr, 0x1fffffff, 3},
               {{}, "0x400001", 0x400001, 0},
               {{"--window-id", "0x600001"}, "0x400001", 0x600001, 0},
               {{"--display", "none"}, "0x400001", 0, 1}};  // not for a headless run
  for (const auto& c : cases) {
    // Set before the call, since parse_options reads the environment itself, and removed at the
    // end of each round so that the next row and later tests do not inherit it.
    if (c.env != nullptr) ::setenv("XSCREENSAVER_WINDOW", c.env, 1);
    std::vector<const char*> argv = {"outward"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    Options o;
    std::string message;
    EXPECT_EQ(parse_options(static_cast<int>(argv.size()), argv.data(), o, message), -1) << message;
    EXPECT_EQ(o.window_id, c.id);
    EXPECT_EQ(o.rounds, c.rounds);
    // A window id turns the display into window without being asked. In the last row the id stays
    // 0, so the expected display is the word after --display, none.
    EXPECT_EQ(o.display, c.id != 0 ? "window" : c.args.empty() ? "auto" : c.args[1]);
    ::unsetenv("XSCREENSAVER_WINDOW");
  }
  // The largest id is 0x1fffffff, accepted above; one more, 0x20000000, is refused, and so is 0.
  // Without the 0x prefix the text is read as decimal, which 2a00007 is not. The last two rows
  // have a good id but clash with another option, so the message explains the clash instead of the
  // form of the id.
  const std::string rule = "an X window id such as 0x2a00007";
  expect_refused({
      {{"--window-id"}, "outward: --window-id must be followed by " + rule},
      {{"--window-id", ""}, "outward: --window-id must be " + rule + ", not \"\""},
      {{"--window-id", "0"}, "outward: --window-id must be " + rule + ", not \"0\""},
      {{"--window-id", "0x"}, "outward: --window-id must be " + rule + ", not \"0x\""},
      {{"--window-id", "-1"}, "outward: --window-id must be " + rule + ", not \"-1\""},
      {{"--window-id", "0x20000000"},
       "outward: --window-id must be " + rule + ", not \"0x20000000\""},
      {{"--window-id", "2a00007"}, "outward: --window-id must be " + rule + ", not \"2a00007\""},
      {{"--window-id", "0x400001", "--display", "terminal"},
       "outward: --window-id draws into an X window; it needs --display window or auto"},
      {{"--window-id", "0x400001", "--fullscreen"},
       "outward: --window-id draws into a window of another program's, whose size is its own; "
       "leave out --fullscreen and --window-size"},
  });
  ::setenv("XSCREENSAVER_WINDOW", "root", 1);
  // With no arguments at all the bad value can only come from the variable, so the message has to
  // name that and not --window-id.
  expect_refused({{{},
                   "outward: XSCREENSAVER_WINDOW must be an X window id such as 0x2a00007, not "
                   "\"root\""}});
  ::unsetenv("XSCREENSAVER_WINDOW");
}

// --scanlines alone is the default level; the level comes only after =.
TEST(OptionValues, ScanlinesLevel) {
  // -1 stands for an option that was not given, which keeps it apart from level 0. Leading zeros
  // do not matter: 007 is 7. In the last row the word after --scanlines is another option and is
  // parsed as such, while the level falls back to 50.
  const struct {
    std::vector<std::string> args;
    int level;
  } cases[] = {{{}, -1},
               {{"--scanlines"}, 50},
               {{"--scanlines=0"}, 0},
               {{"--scanlines=100"}, 100},
               {{"--scanlines=007"}, 7},
               {{"--scanlines", "--integer-scale"}, 50}};
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"outward"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    Options options;
    std::string message;
    EXPECT_EQ(parse_options(static_cast<int>(argv.size()), argv.data(), options, message), -1)
        << message;
    EXPECT_EQ(options.scanlines, c.level) << (c.args.empty() ? "none" : c.args.back());
  }
  int status = 0;
  // A level in a word of its own is not attached to --scanlines, so 30 is left over and refused.
  // Only its presence in the message is checked here, along with the status.
  EXPECT_NE(refusal_of({"--scanlines", "30"}, status).find("30"), std::string::npos);
  EXPECT_EQ(status, 2);
}

TEST(OptionErrors, SizesAndFrames) {
  // The general form of the rule, to which each row adds the value it was given.
  const std::string window =
      "outward: --window-size must be WIDTHxHEIGHT up to 4096x4096 (for "
      "example 960x720)";
  const std::string record =
      "outward: --record-size must be WIDTHxHEIGHT up to 4096x4096 (for "
      "example 1600x1200) or native";
  const std::string shot =
      "outward: --screenshot must be FRAME:FILE.png, FRAME from 1 to "
      "999999999999 (for example 100:title.png)";
  // A size that is well formed but too large gets a shorter message that repeats it, as 5000x5000
  // and 4097x1 do; 99999999999x480 gets the general one. In 0x480 the x is the separator, so this
  // is a width of 0 and not a hexadecimal number. For a screenshot the frame must lie from 1 to
  // 999999999999, so 0 and 1000000000000 sit just outside, and the name needs something before
  // .png.
  expect_refused({
      {{"--window-size"},
       "outward: --window-size must be followed by WIDTHxHEIGHT up to 4096x4096 (for example "
       "960x720)"},
      {{"--window-size="}, window + ", not \"\""},
      {{"--window-size", "-640x480"}, window + ", not \"-640x480\""},
      {{"--window-size", "640x-480"}, window + ", not \"640x-480\""},
      {{"--window-size", "640.5x480"}, window + ", not \"640.5x480\""},
      {{"--window-size", "0x480"}, window + ", not \"0x480\""},
      {{"--window-size", "wide"}, window + ", not \"wide\""},
      {{"--window-size", "640*480"}, window + ", not \"640*480\""},
      {{"--window-size", "640x480x2"}, window + ", not \"640x480x2\""},
      {{"--window-size", "native"}, window + ", not \"native\""},
      {{"--window-size", "5000x5000"}, "outward: --window-size 5000x5000: at most 4096x4096"},
      {{"--window-size", "99999999999x480"}, window + ", not \"99999999999x480\""},
      {{"--record-size"},
       "outward: --record-size must be followed by WIDTHxHEIGHT up to 4096x4096 (for example "
       "1600x1200) or native"},
      {{"--record-size", ""}, record + ", not \"\""},
      {{"--record-size", "-1x1"}, record + ", not \"-1x1\""},
      {{"--record-size", "1x1.5"}, record + ", not \"1x1.5\""},
      {{"--record-size", "4097x1"}, "outward: --record-size 4097x1: at most 4096x4096"},
      {{"--record-size", "big"}, record + ", not \"big\""},
      {{"--screenshot"},
       "outward: --screenshot must be followed by FRAME:FILE.png, FRAME from 1 to 999999999999 "
       "(for example 100:title.png)"},
      {{"--screenshot="}, shot + ", not \"\""},
      {{"--screenshot", "0:x.png"}, shot + ", not \"0:x.png\""},
      {{"--screenshot", "-1:x.png"}, shot + ", not \"-1:x.png\""},
      {{"--screenshot", "1.5:x.png"}, shot + ", not \"1.5:x.png\""},
      {{"--screenshot", "1000000000000:x.png"}, shot + ", not \"1000000000000:x.png\""},
      {{"--screenshot", "first:x.png"}, shot + ", not \"first:x.png\""},
      {{"--screenshot", "12"}, shot + ", not \"12\""},
      {{"--screenshot", "5:x.jpg"}, shot + ", not \"5:x.jpg\""},
      {{"--screenshot", "5:.png"}, shot + ", not \"5:.png\""},
      // The second of two is checked as the first is.
      {{"--screenshot", "1:a.png", "--screenshot", "0:b.png"}, shot + ", not \"0:b.png\""},
  });
}

TEST(OptionErrors, Files) {
  const std::string output = "a file name, or - for standard output";
  std::vector<Refused> cases;
  // These four follow one rule, so the loop builds the same three rows for each: no value, an
  // empty value and a following option in place of the file name.
  for (const char* name : {"--dump-window", "--dump-text", "--trace", "--record"}) {
    const std::string option = std::string("outward: ") + name;
    cases.push_back({{name}, option + " must be followed by " + output});
    cases.push_back({{std::string(name) + "="}, option + " must be " + output + ", not \"\""});
    // Unlike the number options, which take -5 as their value, a file option refuses a word that
    // is itself an option. Otherwise a forgotten file name would swallow --clock and leave 1
    // standing alone. The ./ form in the message is the way to name such a file after all.
    cases.push_back({{name, "--clock", "1"},
                     option + " must be followed by " + output +
                         "; --clock is an option (give ./--clock for a file of that name)"});
  }
  cases.push_back({{"--font"}, "outward: --font must be followed by a font file"});
  cases.push_back({{"--font", ""}, "outward: --font must be a font file, not \"\""});
  // The outputs accept - for a standard stream, but the font has to be a named file.
  cases.push_back({{"--font", "-"}, "outward: --font must be a font file, not \"-\""});
  cases.push_back({{"--font", "--trace"},
                   "outward: --font must be followed by a font file; --trace is an option (give "
                   "./--trace for a file of that name)"});
  expect_refused(cases);
}

TEST(OptionErrors, NamesAndWords) {
  // A near miss is answered with the one option it resembles, and the quoted name stops before the
  // equals sign: --pass-rat=70 is reported as --pass-rat. Flags without a value refuse one even
  // when it looks harmless, such as yes. After -- each word counts as an argument, so a second --
  // is refused as well. An option given twice is refused with both values named, whichever way
  // each was attached.
  expect_refused({
      {{"--clok", "1"}, "outward: \"--clok\" is not an option; did you mean --clock?"},
      {{"--pass-rat=70"}, "outward: \"--pass-rat\" is not an option; did you mean --pass-rate?"},
      {{"--terminal-colors", "16"},
       "outward: \"--terminal-colors\" is not an option; did you mean --terminal-colours?"},
      {{"--rec", "a.gif"},
       "outward: \"--rec\" is not an option (see outward --help)"},  // --record and --record-*
      {{"--colour"}, "outward: \"--colour\" is not an option (see outward --help)"},
      {{"-x"}, "outward: \"-x\" is not an option (see outward --help)"},
      {{"intro.gif"},
       "outward: \"intro.gif\" is not an option, and outward takes no other arguments (see "
       "outward --help)"},
      {{"--integer-scale=yes"}, "outward: --integer-scale takes no value, not \"yes\""},
      // --scanlines takes its level only in the same word.
      {{"--scanlines=101"},
       "outward: --scanlines must be a whole number from 0 to 100, not \"101\""},
      {{"--scanlines=dim"},
       "outward: --scanlines must be a whole number from 0 to 100, not \"dim\""},
      {{"--scanlines="}, "outward: --scanlines must be a whole number from 0 to 100, not \"\""},
      {{"--help=1"}, "outward: --help takes no value, not \"1\""},
      {{"-h=1"}, "outward: -h takes no value, not \"1\""},
      {{"--", "--clock", "1"},
       "outward: \"--clock\" comes after --, and outward takes no arguments (see outward --help)"},
      {{"--", "--"},
       "outward: \"--\" comes after --, and outward takes no arguments (see outward --help)"},
      {{"--aspect", "square", "--aspect", "4:3"},
       "outward: --aspect is given twice (square and 4:3); give it once"},
      {{"--terminal-colours", "16", "--terminal-colours=256"},
       "outward: --terminal-colours is given twice (16 and 256); give it once"},
  });
}

// A value refused or not, no line carries the parser's own phrasing.
TEST(OptionErrors, NeverTheParsersWords) {
  // The search respects case and spaces, which is what lets the program's own words pass: \"takes
  // no value\" does not contain \"Value \" with its capital and trailing space.
  const char* const parser_words[] = {
      "required",         "missing", "not in range", "Could not convert",
      "not expected",     "INT",     "FLOAT",        "TEXT",
      "ArgumentMismatch", "Value ",  "excludes",     "needs"};
  // Lines at the edge of the syntax: a bare dash, three dashes, an empty name before the equals
  // sign, joined short options and a stray extra word. Their exact messages are left open; only
  // the status and the general form are checked.
  const std::vector<std::vector<std::string>> odd = {
      {"--clock", "--"}, {"--", "--clock"},     {"---clock", "1"}, {"--=1"},         {"-"},
      {"-hx"},           {"--clock", "1", "2"}, {"--clock=1=2"},   {"--version=no"},
  };
  for (const std::vector<std::string>& args : odd) {
    int status = 0;
    const std::string message = refusal_of(args, status);
    EXPECT_EQ(status, 2) << args[0];
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix without scanning the rest.
    EXPECT_EQ(message.rfind("outward: ", 0), 0u) << message;
    // A line break anywhere would split the refusal over two lines, even one at the end.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    for (const char* words : parser_words) {
      EXPECT_EQ(message.find(words), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace outward::host

// What installs beside the program, against the program itself: the manual
// page says what --help says, word for word; the completions offer what the
// parser takes; --version names the build's commit; the icons have the
// title's letter at the CRT's shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/host/app/options.h"
#include "platform/host/picture/icon.h"
#include "tests/install/shell.h"
#include "tests/support/run_program.h"

namespace {

using namespace outward;
using namespace outward::test;

const std::string DIST = OUTWARD_DIST_DIR;

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Manual, ShowsTheHelpTextWordForWord) {
  if (!have_command("groff")) GTEST_SKIP() << "groff is not installed";
  const std::string dir = scratch_dir("manual");
  const outward::test::Run help = run_program({"--help"}, dir);
  ASSERT_EQ(help.status, 0);
  // Plain text: no bold or underlining by overstrike.
  const Shell page = shell("groff -man -Tascii -P-cbou " + quote(DIST + "/outward.1"), dir);
  ASSERT_EQ(page.status, 0) << page.err;
  std::vector<std::string> text;
  for (const std::string& l : lines(page.out)) {
    if (l.find_first_not_of(' ') != std::string::npos) text.push_back(l);
  }
  ASSERT_GT(text.size(), 2u);
  // The running header and footer name the page and the version.
  EXPECT_EQ(words(text.front()),
            (std::vector<std::string>{"OUTWARD(1)", "User", "Commands", "OUTWARD(1)"}));
  EXPECT_EQ(words(text.back()),
            (std::vector<std::string>{std::string("outward"), OUTWARD_VERSION, "OUTWARD(1)"}));
  std::string body;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) body += text[i] + "\n";
  EXPECT_EQ(words(body), words(help.out));
}

TEST(Manual, RendersWithoutWarnings) {
  if (!have_command("groff") || !have_command("man")) GTEST_SKIP() << "groff or man is missing";
  const std::string dir = scratch_dir("manual-warnings");
  const Shell groff = shell("groff -man -ww -z " + quote(DIST + "/outward.1"), dir);
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.err, "");
  const Shell man = shell("MANWIDTH=80 man -l " + quote(DIST + "/outward.1"), dir);
  EXPECT_EQ(man.status, 0) << man.err;
  EXPECT_NE(man.out.find("--terminal-graphics auto|blocks|sixel|kitty"), std::string::npos);
}

// What bash's completion offers with these words typed, the last one being
// completed (as bash splits them: a colon is a word of its own).
std::vector<std::string> bash_offers(const std::vector<std::string>& typed) {
  std::string words = "outward";
  for (const std::string& w : typed) words += " " + quote(w);
  const std::string script = ". " + quote(DIST + "/outward.bash") + "; COMP_WORDS=(" + words +
                             "); COMP_CWORD=" + std::to_string(typed.size()) +
                             "; _outward 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const Shell s = shell("bash --norc -c " + quote(script), scratch_dir("bash"));
  EXPECT_EQ(s.status, 0) << s.err;
  std::vector<std::string> offers;
  for (const std::string& l : lines(s.out)) {
    if (!l.empty()) offers.push_back(l);
  }
  return offers;
}

TEST(Completions, BashOffersTheValuesAndOptions) {
  const struct {
    std::vector<std::string> typed, offers;
  } cases[] = {
      {{"--display", ""}, {"auto", "none", "window", "terminal"}},
      {{"--aspect", ""}, {"4:3", "square"}},
      {{"--terminal-graphics", "s"}, {"sixel"}},
      {{"--terminal-graphics", "k"}, {"kitty"}},
      {{"--record-size", ""}, {"native"}},
      {{"--rec"}, {"--record", "--record-format", "--record-loop", "--record-size"}},
      {{"--scan"}, {"--scanlines"}},
      {{"--scanlines", "--dis"}, {"--display"}},  // takes no separate value
      {{"--vsync", "--dis"}, {"--display"}},
      {{"--clock", ""}, {}},
      {{"--hold", ""}, {}},
      // --loop's rounds may be left out: the next word may be an option.
      {{"--loop", "--ho"}, {"--hold"}},
      {{"--record-l"}, {"--record-loop"}},
      // A file name: bash's own file completion takes over.
      {{"--trace", ""}, {}},
      {{"--screenshot", "100", ":", ""}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bash_offers(c.typed), c.offers) << c.typed.front();
  }
}

// What fish offers for the command line typed so far, without descriptions.
std::vector<std::string> fish_offers(const std::string& typed, const std::string& dir) {
  const Shell s = shell("fish --no-config -c " + quote("source " + quote(DIST + "/outward.fish") +
                                                       "; complete -C" + quote("outward " + typed)),
                        dir);
  EXPECT_EQ(s.status, 0) << s.err;
  std::vector<std::string> offers;
  for (const std::string& l : lines(s.out)) offers.push_back(l.substr(0, l.find('\t')));
  return offers;
}

TEST(Completions, FishOffersTheValuesOptionsAndFiles) {
  if (!have_command("fish")) GTEST_SKIP() << "fish is not installed";
  const std::string dir = scratch_dir("fish");
  std::ofstream(dir + "/font.psf") << "x";
  const struct {
    std::string typed;
    std::vector<std::string> offers;
  } cases[] = {
      {"--display ", {"auto", "none", "terminal", "window"}},
      {"--aspect ", {"4:3", "square"}},
      {"--record-size ", {"native"}},
      {"--rec", {"--record", "--record-format", "--record-loop", "--record-size"}},
      {"--clock ", {}},
      {"--loop --ho", {"--hold"}},
      {"--font fo", {"font.psf"}},
      {"--display none fo", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> offers = fish_offers(c.typed, dir);
    std::sort(offers.begin(), offers.end());
    EXPECT_EQ(offers, c.offers) << c.typed;
  }
}

TEST(Completions, ZshReadsItsCompletion) {
  if (!have_command("zsh")) GTEST_SKIP() << "zsh is not installed";
  const Shell s = shell("zsh -n " + quote(DIST + "/_outward"), scratch_dir("zsh"));
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(read_file(DIST + "/_outward").rfind("#compdef outward\n", 0), 0u);
}

int parse(const std::vector<std::string>& args, std::string& message) {
  std::vector<const char*> argv{"outward"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  host::Options options;
  return host::parse_options(static_cast<int>(argv.size()), argv.data(), options, message);
}

// The completions come from the help text: each option they offer must be
// one the parser knows, and each value one it takes (and nothing else).
TEST(Completions, OfferWhatTheParserTakes) {
  const std::vector<std::string> names = bash_offers({"--"});
  ASSERT_GE(names.size(), 19u);
  for (const std::string& name : names) {
    std::string message;
    parse({name}, message);
    EXPECT_EQ(message.find("not expected"), std::string::npos) << name << ": " << message;
    std::vector<std::string> values = bash_offers({name, ""});
    if (!values.empty() && values.front().rfind("--", 0) == 0) values.clear();  // a flag
    for (const std::string& value : values) {
      EXPECT_EQ(parse({name, value}, message), -1) << name << " " << value << ": " << message;
    }
    if (!values.empty()) {
      EXPECT_EQ(parse({name, "bogus"}, message), 2) << name;
    }
  }
}

TEST(Version, NamesTheCommitAndTheLicence) {
  const std::string dir = scratch_dir("version");
  std::string expected = std::string("outward ") + OUTWARD_VERSION;
  const std::string git = "git -C " + quote(OUTWARD_SOURCE_DIR);
  const Shell top = shell(git + " rev-parse --show-toplevel", dir);
  const outward::test::Run run = run_program({"--version"}, dir);
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> text = lines(run.out);
  ASSERT_EQ(text.size(), 2u) << run.out;
  if (top.status == 0 && top.out == std::string(OUTWARD_SOURCE_DIR) + "\n") {
    const Shell head = shell(git + " rev-parse --short=12 HEAD", dir);
    std::string revision = head.out.substr(0, head.out.size() - 1);
    // A build made before the latest commits names the commit it was made from.
    const std::string prefix = expected + " (revision ";
    if (text[0].rfind(prefix, 0) == 0 && text[0].size() == prefix.size() + 13) {
      const std::string built = text[0].substr(prefix.size(), 12);
      if (shell(git + " merge-base --is-ancestor " + quote(built) + " HEAD", dir).status == 0) {
        revision = built;
      }
    }
    expected += " (revision " + revision + ")";
  }
  EXPECT_EQ(text[0], expected);
  EXPECT_NE(text[1].find("MIT License"), std::string::npos);
}

// The letter's box: columns 10 to 53 and rows 17 to 79 of the title picture
// (44 x 63 pixels, each row 1.2 times as tall as a column is wide on a 4:3
// screen): 90 % of the icon's height, centred.
TEST(Icon, HoldsTheTitleLetterAtTheScreenShape) {
  for (const int size : {32, 256}) {
    const std::vector<std::uint32_t> icon = host::make_icon(size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(size * size));
    int left = size, right = -1, top = size, bottom = -1;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const std::uint32_t p = icon[static_cast<std::size_t>(y * size + x)];
        ASSERT_EQ(p >> 24, 0xFFu);
        if ((p & 0xFFFFFF) == 0) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    const double height = 0.9 * size, width = height * 44 / (63 * 1.2);
    // Pixels the letter's edges only partly cover count too: up to one more
    // at each side.
    EXPECT_NEAR(bottom - top + 1, height + 0.5, 1.5) << size;
    EXPECT_NEAR(right - left + 1, width + 0.5, 1.5) << size;
    EXPECT_NEAR(left + right + 1, size, 2) << size;
    EXPECT_NEAR(top + bottom + 1, size, 2) << size;
  }
}

// Each generated icon file is a PNG of its folder's size.
TEST(Icon, FilesHaveTheirFoldersSizes) {
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string side = std::to_string(size);
    const std::string png = read_file(DIST + "/icons/" + side + "x" + side + "/apps/outward.png");
    ASSERT_GT(png.size(), 24u) << size;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
      return (static_cast<std::uint8_t>(png[at]) << 24) |
             (static_cast<std::uint8_t>(png[at + 1]) << 16) |
             (static_cast<std::uint8_t>(png[at + 2]) << 8) | static_cast<std::uint8_t>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), size);
    EXPECT_EQ(be32(20), size);
  }
}

TEST(DesktopEntry, Validates) {
  if (!have_command("desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is missing";
  const Shell s = shell(
      "desktop-file-validate " + quote(std::string(OUTWARD_SOURCE_DIR) + "/dist/outward.desktop"),
      scratch_dir("desktop"));
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out + s.err, "");
}

}  // namespace

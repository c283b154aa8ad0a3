/*
 * Turns argv into a filled Options, or into one text to print with an exit status. parse_options
 * registers the options with their validators, has the raw words looked over, lets CLI11 parse,
 * then works on the collected values: repeats first, then a host window, the loop that follows
 * from it, and last the checks of one option against another. The helpers pass along the app, the
 * Options and a message that stays empty until something is refused. The order matters: a window
 * id from the environment switches the loop on, and --hold is judged by that loop.
 * machine_pass_rate stands apart and turns the finished rate into the machine's pacing.
 */
#include "platform/host/app/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

#include "platform/host/app/option_values.h"
#include "platform/host/app/version.h"
#include "platform/host/picture/scanlines.h"

namespace outward::host {

namespace {

// A raw string, printed exactly as laid out here; a closing bracket followed by a double quote
// inside it would end it early. Limits and defaults are typed in by hand, so a change to MAX_SIDE,
// MAX_HOLD, MIN_PASS_RATE or a default in options.h must be made here as well.
constexpr const char* HELP = R"(NAME
    outward - a VGA title intro, on an emulated DOS machine

SYNOPSIS
    outward [OPTION]...

DESCRIPTION
    Plays the intro: the 320 x 200 x 256 graphics mode, a title picture faded
    in through the DAC palette, 300 stars streaming outward behind it until a
    key is pressed, a fade to black, then the 80 x 25 text-mode credits faded
    in. The intro itself takes no arguments; the options below configure the
    machine beneath it, as an emulator's settings would. Any key that gives a
    character ends the animation. When standard output is not a terminal the
    credits text also goes there byte for byte (outward > credits.ans).

MACHINE
    --display auto|none|window|terminal
        Where the display is shown. none runs headless on a virtual clock, as
        fast as it computes. auto (the default) opens a window when a display
        server answers, else uses the terminal when standard input and output
        are terminals, else runs headless.

    --clock SECONDS
        The calendar time the intro reads, in seconds since 1970, instead of
        the system clock. The same clock gives the same stars on every run.

    --press-after PASSES
        A space key is pressed right after the animation's PASSES-th pass; 0
        means it is waiting at the first key check, so no star is drawn.
        Default with --display none: 700.

    --pass-rate HZ
        Animation passes a second (default 70, one pass per displayed frame),
        from 0.001 to 1000000. 0 runs the passes back to back, unpaced, as the
        original machine did.

    --loop [ROUNDS]
        Plays the intro again and again, as an attract loop: ROUNDS times and
        then ends as a single run does, or without ROUNDS until Esc, a closed
        window or Ctrl+C. After the credits have faded in they hold for --hold
        seconds (a key other than Esc cuts the hold short), then the machine
        resets and the intro starts over. Each round's clock is the first
        round's (--clock, else the system clock at the start) plus the whole
        seconds of display time, at 70.086 frames a second, from the first
        round's start to its own, as DOS's clock would read then: the stars
        differ each round, and with --clock the clocks are the same on every
        run.

    --hold SECONDS
        How long the finished credits stay: between the rounds of --loop
        (default 5), and at the end of a headless recording (default 3, the
        cursor blinking). From 0 to 86400, counted in display frames (SECONDS
        x 70.086, rounded). Needs --loop or --record.

OUTPUT
    Each FILE may be - for standard output (then the credits text does not
    also go there), a device, a FIFO or a socket, which are written as a
    stream, or a regular file, written beside its name and renamed over it
    when complete (keeping its mode and owner), so that a failed or
    interrupted run leaves no half-written file. A symlink is followed. Two
    outputs may not name the same file.

    --dump-window FILE
        Writes the 65,536-byte video window as it is when the animation ends.

    --dump-text FILE
        Writes the text screen at the end: 4,000 bytes, character then
        attribute for each cell, row by row (the layout at B800h).

    --trace FILE
        Writes the machine's events as JSON Lines: mode switches, palette
        loads and reads, the key read, the text written and the end, each with
        the frame it happened in (and in real-time runs "t", the seconds from
        the program's start to that frame's start). With --loop, a "round"
        event with its number and clock starts each round.

    --record FILE
        Records the display: FILE.gif (lossless, every second frame),
        FILE.mp4, FILE.mkv or FILE.webm (70.086 frames a second), or a PNG
        per frame when FILE has a number pattern (frames/%05d.png). A
        headless recording ends on the finished credits, held for --hold
        seconds (default 3).

    --record-format gif|mp4|mkv|webm
        The kind of recording whatever FILE's name; needed for --record -.
        An MP4 that cannot seek (a pipe) is written fragmented.

    --record-loop
        Makes a GIF recording loop for ever. It carries the Netscape loop
        block; without it a GIF plays once and stays on the credits.

    --record-size WxH|native
        The recording's size, at most 4096x4096: default 1600x1200 for video
        and PNG, 640x480 for GIF; native keeps 320x200 and 720x400 (PNG only).

    --screenshot FRAME:FILE.png
        Saves the frame with that number as a PNG: frames are numbered from
        1 as in the trace, where frame 0 is the machine before the first.
        May be given more than once.

PRESENTATION
    --aspect 4:3|square
        4:3 (the default) shows the pixels 1.2 times as tall as wide, as on a
        CRT; square shows them square.

    --integer-scale
        Scales by whole multiples only, for pixel-exact output: near 4:3
        where whole factors come within 5 % of it (5 x 6 is 1600x1200), else
        with square pixels, said once.

    --scanlines[=LEVEL]
        Shows the graphics mode as a VGA monitor drew it: each of its 200
        lines as two scan lines, the second one dimmed to LEVEL percent of the
        first (0 to 100, default 50), in the window, recordings, screenshots
        and the web page (?scanlines=LEVEL). Text mode's 400 lines are shown
        as they are. Applied only where the picture has at least 2 device
        pixels a scan line (800 rows, as at 1600x1200); elsewhere a line says
        it was not.

    --window-size WxH
        The window's size, at most 4096x4096 (default 960x720); either is
        shrunk to fit the desktop.

    --fullscreen
        Starts in fullscreen (a borderless window over the display where no
        window manager runs). Alt+Enter or F11 toggles it.

    --window-id XID
        Draws into an existing X window (0x2a00007, as xwininfo shows it)
        instead of opening one, as a screensaver: implies --loop, takes no
        keys (the stars end after --press-after passes, default 700) and ends
        quietly, status 0, when that window goes away. The
        XSCREENSAVER_WINDOW environment variable, which screensaver hosts
        set for the programs they run, does the same.

    --vsync
        Presents at the monitor's refresh rate, tear-free; the emulated clock
        still runs at 70.086 Hz.

    --renderer auto|software|accelerated
        How the window draws: software scales the picture on the CPU into
        the window's shared memory; accelerated hands the GPU the 320x200
        (or 720x400) picture to scale. auto (the default) takes the GPU
        where the display server offers direct rendering.

    --font FILE
        The console font for text mode: a PSF file with 8 x 16 glyphs (default
        /usr/share/consolefonts/default8x16.psf.gz, from console-data). A font
        with a Unicode table is put in code page 437 order through it (the
        characters it lacks are shown as its replacement glyph, and a warning
        counts them); a font without one is taken to be in that order.

    --terminal-graphics auto|blocks|sixel|kitty
        How the terminal shows the graphics mode: colour half blocks, or exact
        pixels as sixels or through the kitty graphics protocol where the
        terminal supports them. auto (the default) takes kitty when the
        terminal answers its query, else sixels when it lists them, else half
        blocks.

    --terminal-colours auto|24bit|256|16
        The colours sent to the terminal: 24-bit, the xterm 256-colour palette
        or the 16 ANSI colours. auto takes 24-bit when COLORTERM is truecolor
        or 24bit, else what terminfo says of TERM (16 when it has no entry).

    --help
        Shows this text.

    --version
        Shows the version.

KEYS
    Any key that gives a character ends the animation; cursor and function
    keys reach the intro as DOS gives them (0, then the scan code). Ctrl+C
    ends the program as DOS's break does. With --loop, Esc ends the whole
    program (status 0) wherever the round is. In the window, Alt+Enter and F11
    toggle fullscreen and Ctrl+F5 saves the frame as outward-NNNN.png; at the
    end the credits stay until a key or until the window is closed.

EXIT STATUS
    0   the intro ran to its end, the window was closed, or Esc ended a loop
    1   an output could not be finished: a write failed, the video encoder
        failed, or the run ended before a --screenshot frame (each failure
        is named on standard error and its half-written file removed); or
        the connection to the display server was lost
    2   a bad command line (one line says which option and what it takes),
        or something refused before the start: an output, the font, the
        display asked for, or the memory for a recording
    130 Ctrl+C (the break)
    141 standard output or another pipe was closed by its reader; the other
        outputs are finished
    128 + N
        signal N ended the run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
        SIGUSR2, SIGALRM), its outputs finished. An ignored signal (nohup)
        stays ignored; SIGPIPE and SIGXFSZ are ignored, so a write they would
        stop fails and is reported instead.

EXAMPLES
    outward
        Plays the intro in a window, or in the terminal.

    outward --display none --clock 0 --press-after 700 --record intro.gif
        Records a reproducible run as a GIF, as fast as it encodes.

    outward --loop --hold 10 --fullscreen
        Shows the intro on a loop, the credits 10 seconds each time, until Esc.

    outward --display none --clock 0 --record-loop --hold 3 --record intro.gif
        A GIF that loops for ever, ending each time on 3 s of credits.
)";

}  // namespace

const char* help_text() {
  return HELP;
}

// Both special rates are compared exactly, which works because 70 and 0 have exact doubles. Typing
// --pass-rate 70 is therefore the same as leaving it out: one pass a displayed frame, not 70 timed
// passes a second. A rate of 35 falls through and becomes {PER_SECOND, 35}.
vga::PassRate machine_pass_rate(double per_second) {
  if (per_second == DEFAULT_PASS_RATE) return vga::PASS_RATE_PER_FRAME;
  if (per_second == 0) return vga::PASS_RATE_UNPACED;
  return {vga::PassRate::PER_SECOND, per_second};
}

namespace {

// Options that take one value: given twice, one of the two would be lost.
constexpr const char* SINGLE_VALUE[] = {"--display",
                                        "--clock",
                                        "--press-after",
                                        "--pass-rate",
                                        "--dump-window",
                                        "--dump-text",
                                        "--trace",
                                        "--aspect",
                                        "--window-size",
                                        "--font",
                                        "--record",
                                        "--record-size",
                                        "--record-format",
                                        "--terminal-graphics",
                                        "--fail-alloc",
                                        "--renderer",
                                        "--terminal-colours",
                                        "--loop",
                                        "--hold",
                                        "--window-id"};

// MAX_CLOCK is the largest value Options::clock, 32 bits unsigned, can hold. MAX_PRESS_AFTER is
// the point up to which a double holds each whole number, so lasts_exactly can convert the count
// without rounding it.
constexpr std::uint64_t MAX_CLOCK = 4294967295, MAX_PRESS_AFTER = 9007199254740992;  // 2^53
constexpr std::uint64_t MAX_FAIL_ALLOC = 1000000;
// Keeps the digits well inside what std::stoull reads, so the conversion in parse_options cannot
// overflow.
constexpr std::uint64_t MAX_ROUNDS = 4294967295;

// One of the single-value options given twice: one of the two would be lost.
bool given_twice(CLI::App& app, std::string& message) {
  for (const char* name : SINGLE_VALUE) {
    // results() gives the values as collected, before the TakeLast policy picks one, so a repeat
    // still shows here: --hold 3 --hold 5 yields "3" and "5", while o.hold already holds 5. An
    // option that was not given yields an empty list. app[name] throws for a name that was never
    // registered.
    const std::vector<std::string> values = app[name]->results();
    if (values.size() > 1) {
      // A third value or more is not listed; the first two are enough to show the repeat.
      message = std::string("outward: ") + name + " is given twice (" + values[0] + " and " +
                values[1] + "); give it once";
      return true;
    }
  }
  return false;
}

// The last pass's deadline, press-after passes from the first, must stay exact.
bool lasts_exactly(const Options& o, std::string& message) {
  constexpr double EXACT_NS = 9007199254740992.0;  // 2^53
  // Rate 0 has no deadlines and would divide by zero; press_after is -1 when not given and 0 when
  // no pass runs, so neither needs the test. At 70 passes a second, 630503947 passes last just
  // under 2^53 ns and are accepted, and one more is refused. The headless default of 700 passes
  // needs no test: at the lowest rate, 0.001, it lasts 700000 s, about 8 days.
  if (o.pass_rate != 0 && o.press_after > 0 &&
      static_cast<double>(o.press_after) / o.pass_rate * 1e9 > EXACT_NS) {
    // %g prints 70 as "70", where std::to_string would give "70.000000"; its six significant
    // digits and exponent fit easily in 32 bytes.
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", o.pass_rate);
    message = "outward: --press-after " + std::to_string(o.press_after) +
              " passes at --pass-rate " + rate +
              " would last more than 104 days; give fewer passes or a higher rate";
    return false;
  }
  return true;
}

}  // namespace

namespace {

// A screensaver host's window, from --window-id or XSCREENSAVER_WINDOW: drawn
// into by the window presenter, on an endless loop unless --loop says.
bool take_host_window(const CLI::App& app, Options& o, std::string& message) {
  // The environment is asked only when the option gave no id, so --window-id wins over
  // XSCREENSAVER_WINDOW, and a malformed variable is then not even read.
  if (o.window_id == 0) {
    const char* env = std::getenv("XSCREENSAVER_WINDOW");
    // A display of none or terminal given on the command line sets the variable aside without a
    // word, so a headless run started by a screensaver host still works. The same display with
    // --window-id is a contradiction and is refused below.
    if (env == nullptr || *env == '\0' || o.display == "none" || o.display == "terminal") {
      return true;
    }
    // Fills o.window_id itself, which parse_options later reads to switch the loop on.
    if (!parse_window_id(env, o.window_id)) {
      message = "outward: XSCREENSAVER_WINDOW must be an X window id such as 0x2a00007, not " +
                quoted(env);
      return false;
    }
  }
  if (o.display == "none" || o.display == "terminal") {
    message = "outward: --window-id draws into an X window; it needs --display window or auto";
    return false;
  }
  // The count is asked because o.window_width is still 0 here: the size is read from its text only
  // at the end of parse_options. An id from the environment is held to the same rule.
  if (o.fullscreen || app.count("--window-size") > 0) {
    message =
        "outward: --window-id draws into a window of another program's, whose size is its "
        "own; leave out --fullscreen and --window-size";
    return false;
  }
  // Turns auto into window, so a run with a host window does not fall back to the terminal or to a
  // headless run.
  o.display = "window";
  return true;
}

// Options that need another, or cannot go with it.
bool fits_together(const CLI::App& app, const Options& o, std::string& message) {
  // Tests o.loop and not the count of --loop, so that --hold is also accepted when a host window
  // implies the loop. o.loop must be settled before this call.
  if (app.count("--hold") > 0 && !o.loop && o.record.empty()) {
    message = "outward: --hold is for the rounds of --loop and the end of a --record; give one";
  } else if (o.record_loop && o.record.empty()) {
    // Only the presence of a recording is tested here, not that its kind is GIF.
    message = "outward: --record-loop makes a GIF recording loop; give --record FILE.gif too";
  } else if (o.record == STANDARD_OUTPUT && o.record_format.empty()) {
    message =
        "outward: --record -: give the kind of recording with --record-format gif|mp4|mkv|webm";
  }
  // Relies on message being empty on entry: text left by an earlier step would count as a refusal.
  // The checks are one else-if chain, so a single line comes out even when several rules are
  // broken.
  return message.empty();
}

}  // namespace

// Fields of options that were not given keep their defaults from Options, and screenshots are
// appended, so o should come in freshly constructed. After a return of 2 it may be partly or
// wholly filled and is not meant to be used.
int parse_options(int argc, const char* const* argv, Options& o, std::string& message) {
  CLI::App app{"outward"};
  // Without a name this removes the parser's built-in help flag, which would print CLI11's own
  // listing and would clash with the --help added below.
  app.set_help_flag();
  bool help = false, version = false;
  // These options are collected as text and turned into fields after parsing, since one word sets
  // a flag or two numbers. An empty size means the option was not given.
  std::string aspect = "4:3", window_size, record_size;
  std::vector<std::string> screenshots;
  // Text, because --loop alone brings no number: it stays empty then and is read as no end.
  std::string rounds;
  app.add_flag("--help,-h", help);
  app.add_flag("--version", version);
  app.add_option("--display", o.display)->check(choice({"auto", "none", "window", "terminal"}));
  // transform() hands the validator's rewritten text on to the conversion, where check() would
  // only accept or refuse it: --clock 0100 becomes 100, not the 64 that octal would give.
  app.add_option("--clock", o.clock)->transform(whole_number(MAX_CLOCK));
  app.add_option("--press-after", o.press_after)->transform(whole_number(MAX_PRESS_AFTER));
  app.add_option("--pass-rate", o.pass_rate)->check(zero_or_decimal(MIN_PASS_RATE, MAX_PASS_RATE));
  // expected(0, 1) lets --loop stand alone. The minimum of 1 refuses --loop 0, because 0 in
  // o.rounds means without end.
  app.add_option("--loop", rounds)->expected(0, 1)->transform(whole_number(MAX_ROUNDS, 1));
  app.add_option("--hold", o.hold)->check(decimal_up_to(MAX_HOLD));
  app.add_option("--dump-window", o.dump_window)->check(output_file());
  app.add_option("--dump-text", o.dump_text)->check(output_file());
  app.add_option("--trace", o.trace)->check(output_file());
  app.add_option("--aspect", aspect)->check(choice({"4:3", "square"}));
  app.add_flag("--integer-scale", o.integer_scale);
  // Text, so that empty can mean not given: level 0 is a real value, a second line fully dark, and
  // must differ from the -1 that leaves scan lines off.
  std::string scanlines;
  // --scanlines alone, or --scanlines=LEVEL: a value only in the same word.
  app.add_flag("--scanlines{" + std::to_string(DEFAULT_SCANLINE_LEVEL) + "}", scanlines)
      ->transform(whole_number(100));
  app.add_option("--window-size", window_size)->check(size("960x720", false));
  app.add_flag("--fullscreen", o.fullscreen);
  app.add_flag("--vsync", o.vsync);
  app.add_option("--window-id", o.window_id)->transform(window_id());
  app.add_option("--renderer", o.renderer)->check(choice({"auto", "software", "accelerated"}));
  app.add_option("--font", o.font)->check(font_file());
  app.add_option("--terminal-graphics", o.terminal_graphics)
      ->check(choice({"auto", "blocks", "sixel", "kitty"}));
  app.add_option("--terminal-colours", o.terminal_colours)
      ->check(choice({"auto", "24bit", "256", "16"}));
  app.add_option("--record", o.record)->check(output_file());
  // The true admits the word native, which is handled apart from the sizes after parsing;
  // --window-size passes false and takes only a size.
  app.add_option("--record-size", record_size)->check(size("1600x1200", true));
  app.add_option("--record-format", o.record_format)->check(choice({"gif", "mp4", "mkv", "webm"}));
  app.add_flag("--record-loop", o.record_loop);
  // Left out of SINGLE_VALUE on purpose: each use adds a picture.
  app.add_option("--screenshot", screenshots)->check(screenshot());
  // A test seam that HELP does not mention; its largest value fits the 32-bit field.
  app.add_option("--fail-alloc", o.fail_alloc)->transform(whole_number(MAX_FAIL_ALLOC))->group("");
  // Every value is kept, so that one given twice is seen and refused below.
  for (const char* name : SINGLE_VALUE) {
    // CLI11's default policy would refuse a second value in its own words. get_option throws for
    // an unknown name, outside the try below, so each name in SINGLE_VALUE must be registered
    // above.
    app.get_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  // Looks at the raw words, and needs the options already registered in app to know them by.
  // Running it after parse() would be too late, as the parser would already have taken or refused
  // them.
  message = refuse_before_parsing(app, argc, argv);
  if (!message.empty()) return 2;
  try {
    // Converts the values and writes them into the bound fields and locals; everything below
    // depends on it.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    message = refusal(app, e);
    return 2;
  }
  // Help and version come before the checks between options, so --help works beside a repeated or
  // clashing option, though not beside a value the parser refused. With both flags given, help
  // wins.
  if (help) {
    message = HELP;
    return 0;
  }
  if (version) {
    message = version_text();
    return 0;
  }
  if (given_twice(app, message)) return 2;
  // Tells --clock 0, a fixed clock, from no --clock at all, which leaves the same 0 in o.clock.
  o.clock_set = app.count("--clock") > 0;
  if (!take_host_window(app, o, message)) return 2;
  // Must follow take_host_window, which may have just set the id from the environment.
  o.loop = app.count("--loop") > 0 || o.window_id != 0;
  // No loop gives 1 round, --loop alone or a host window gives 0, and --loop 3 gives 3, also with
  // a host window. play_rounds counts from 1 and stops when the count equals this, so 0 is never
  // reached.
  o.rounds = !o.loop ? 1 : rounds.empty() ? 0 : std::stoull(rounds);
  // The second check runs only if the first passes, so the message comes from one of them.
  if (!fits_together(app, o, message) || !lasts_exactly(o, message)) return 2;
  o.square_pixels = aspect == "square";
  // The validator let through only whole numbers up to 100, so stoi cannot throw; --scanlines
  // alone arrives here as the default level's digits.
  if (!scanlines.empty()) o.scanlines = std::stoi(scanlines);
  // The values were checked as they were parsed.
  if (!window_size.empty()) parse_size(window_size, o.window_width, o.window_height);
  // With native the width and height stay 0, so readers must look at this flag before taking 0 as
  // the default size.
  o.record_native = record_size == "native";
  if (!record_size.empty() && !o.record_native) {
    parse_size(record_size, o.record_width, o.record_height);
  }
  // Keeps the order of the command line; the frames are neither sorted nor checked for repeats
  // here.
  for (const std::string& text : screenshots) {
    Screenshot shot;
    parse_screenshot(text, shot);
    o.screenshots.push_back(shot);
  }
  // Not an exit status: it tells the caller to go on and run, with message still empty.
  return -1;
}

}  // namespace outward::host

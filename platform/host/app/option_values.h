// What each option takes, and the one line that refuses a command line in the
// program's own words. CLI11 parses; these check every value it collects.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/host/app/options.h"

namespace outward::host {

// Each validator's description says what its option takes ("a whole number
// from 0 to 255"); a value it refuses gets "must be <that>, not "<value>"".

// Digits, at most max. Through transform(): leading zeros are dropped, as the
// parser would read 010 as octal and 0x10 as hexadecimal.
CLI::Validator whole_number(std::uint64_t max, std::uint64_t min = 0);
// 0, or a decimal from min to max: digits, a point, an exponent.
CLI::Validator zero_or_decimal(double min, double max);
// A decimal from 0 to max, as zero_or_decimal reads it.
CLI::Validator decimal_up_to(double max);
CLI::Validator choice(std::initializer_list<const char*> choices);
// An X window id: 0x and hexadecimal digits, as xwininfo prints it, or decimal.
CLI::Validator window_id();
// The same rule, for XSCREENSAVER_WINDOW; false when text is none.
bool parse_window_id(const std::string& text, std::uint64_t& id);
// WIDTHxHEIGHT up to MAX_SIDE a side; with or_native, also native.
CLI::Validator size(const char* example, bool or_native);
// FRAME:FILE.png, frames numbered from 1 as in the trace.
CLI::Validator screenshot();
// A file to write: any name but the empty one, - for standard output.
CLI::Validator output_file();
// A file to read: not empty and not -.
CLI::Validator font_file();

constexpr std::uint64_t MAX_FRAME = 999999999999;

// The value as given, in double quotes, escaped to stay on one line.
std::string quoted(const std::string& text);

// The largest side parse_size reads by choice, to tell a size too large from
// no size at all.
constexpr int UNLIMITED_SIDE = 2147483647;
bool parse_size(const std::string& text, int& width, int& height, int max_side = MAX_SIDE);
bool parse_screenshot(const std::string& text, Screenshot& shot);

// What the parser would take wrongly, or say in its own words: a value missing
// at the end, an option where a value belongs, an empty --name=, a flag given
// a value. One line, or empty.
std::string refuse_before_parsing(CLI::App& app, int argc, const char* const* argv);

// The one line for what the parser refused.
std::string refusal(CLI::App& app, const CLI::ParseError& error);

}  // namespace outward::host

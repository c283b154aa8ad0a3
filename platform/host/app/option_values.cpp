#include "platform/host/app/option_values.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace outward::host {

namespace {

// The name our validators go by, to tell them from any other.
constexpr const char* OURS = "outward";
constexpr const char* SEE_HELP = " (see outward --help)";

}  // namespace

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

std::string must_be(const std::string& what, const std::string& value) {
  return "must be " + what + ", not " + quoted(value);
}

// A validator that takes what accepts (which may rewrite the value) and says
// what it takes otherwise.
CLI::Validator taking(const std::string& what, const std::function<bool(std::string&)>& accepts) {
  return CLI::Validator(
      [what, accepts](std::string& value) {
        std::string given = value;
        return accepts(value) ? std::string() : must_be(what, given);
      },
      what, OURS);
}

bool all_digits(const std::string& text, std::size_t begin, std::size_t end) {
  if (begin >= end) return false;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Digits to a number no greater than max, or false.
bool read_whole(const std::string& text, std::size_t begin, std::size_t end, std::uint64_t max,
                std::uint64_t& value) {
  if (!all_digits(text, begin, end)) return false;
  value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// 15 significant digits: the limits as written (0.001, 1000000), not 1e+06.
std::string decimal_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// digits[.digits] or .digits, then an optional exponent: no sign, no nan,
// inf or hexadecimal, which the C library would also read.
bool is_decimal(const std::string& text) {
  std::size_t i = 0, digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!all_digits(text, i, text.size())) return false;
    i = text.size();
  }
  return i == text.size();
}

bool is_option_name(const std::string& value) {
  return value.rfind("--", 0) == 0 || value == "-h";
}

// The validator of ours on an option, or none.
CLI::Validator* our_validator(CLI::Option* option) {
  try {
    return option->get_validator(OURS);
  } catch (const CLI::OptionNotFound&) {
    return nullptr;
  }
}

bool takes_value(const CLI::Option* option) {
  return option->get_expected_max() > 0;
}

// Edits between two names, a swap of neighbours counting as one.
std::size_t distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The shown option nearest to what was typed: a slip of a key or two, or the
// start of one name only. Empty when none is that close.
std::string nearest_option(CLI::App& app, const std::string& typed) {
  const auto letters = typed.find_first_not_of('-');
  if (letters == std::string::npos) return {};
  const std::string word = typed.substr(letters);
  std::string best, only_start;
  std::size_t best_distance = 3, starts = 0;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;  // hidden
    for (const std::string& name : option->get_lnames()) {
      const std::size_t d = distance(word, name);
      if (d < best_distance && d * 3 <= name.size()) {
        best_distance = d;
        best = name;
      }
      if (word.size() >= 3 && name.rfind(word, 0) == 0) {
        ++starts;
        only_start = name;
      }
    }
  }
  if (best.empty() && starts == 1) best = only_start;
  return best.empty() ? best : "--" + best;
}

// An argument the parser did not take: an option it does not know, or a word
// where only options go.
std::string unexpected(CLI::App& app, const std::string& argument) {
  const std::string name = argument.substr(0, argument.find('='));
  if (name.size() > 1 && name[0] == '-') {
    // An option's own name is left over only when it came after --.
    if (name == "--" || app.get_option_no_throw(name) != nullptr) {
      return "outward: " + quoted(argument) + " comes after --, and outward takes no arguments" +
             SEE_HELP;
    }
    const std::string near = nearest_option(app, name);
    if (!near.empty())
      return "outward: " + quoted(name) + " is not an option; did you mean " + near + "?";
    return "outward: " + quoted(name) + " is not an option" + SEE_HELP;
  }
  return "outward: " + quoted(argument) +
         " is not an option, and outward takes no other arguments" + SEE_HELP;
}

// The parser's own line, as a last resort: its first line, marked as ours.
std::string parser_words(const CLI::ParseError& error) {
  std::string what = error.what();
  what = what.substr(0, what.find('\n'));
  while (!what.empty() && what.back() == '.') what.pop_back();
  return "outward: " + what + SEE_HELP;
}

}  // namespace

CLI::Validator whole_number(std::uint64_t max, std::uint64_t min) {
  const std::string what =
      "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  return taking(what, [min, max](std::string& value) {
    std::uint64_t number = 0;
    if (!read_whole(value, 0, value.size(), max, number) || number < min) return false;
    value = std::to_string(number);
    return true;
  });
}

CLI::Validator decimal_up_to(double max) {
  return taking("a number from 0 to " + decimal_text(max), [max](std::string& value) {
    if (!is_decimal(value)) return false;
    errno = 0;
    const double number = std::strtod(value.c_str(), nullptr);
    return errno != ERANGE && number <= max;
  });
}

CLI::Validator zero_or_decimal(double min, double max) {
  const std::string what = "0 or a number from " + decimal_text(min) + " to " + decimal_text(max);
  return taking(what, [min, max](std::string& value) {
    if (!is_decimal(value)) return false;
    // Out of range: 1e-400 would read as 0 (unpaced), 1e999 as infinity.
    errno = 0;
    const double number = std::strtod(value.c_str(), nullptr);
    if (errno == ERANGE) return false;
    return number == 0 || (number >= min && number <= max);
  });
}

// X resource ids have 29 bits.
constexpr std::uint64_t MAX_WINDOW_ID = 0x1FFFFFFF;

bool parse_window_id(const std::string& text, std::uint64_t& id) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::size_t begin = hex ? 2 : 0;
  if (text.size() <= begin || text.size() - begin > 10) return false;
  std::uint64_t value = 0;
  for (std::size_t i = begin; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
  }
  if (value == 0 || value > MAX_WINDOW_ID) return false;
  id = value;
  return true;
}

CLI::Validator window_id() {
  return taking("an X window id such as 0x2a00007", [](std::string& value) {
    std::uint64_t id;
    if (!parse_window_id(value, id)) return false;
    value = std::to_string(id);
    return true;
  });
}

CLI::Validator choice(std::initializer_list<const char*> choices) {
  std::string what;
  const std::vector<std::string> names(choices.begin(), choices.end());
  for (std::size_t i = 0; i < names.size(); ++i) {
    what += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return taking(what, [names](std::string& value) {
    return std::find(names.begin(), names.end(), value) != names.end();
  });
}

CLI::Validator size(const char* example, bool or_native) {
  const std::string max = std::to_string(MAX_SIDE);
  const std::string what = "WIDTHxHEIGHT up to " + max + "x" + max + " (for example " + example +
                           ")" + (or_native ? " or native" : "");
  return CLI::Validator(
      [what, max, or_native](std::string& value) {
        int width = 0, height = 0;
        if ((or_native && value == "native") || parse_size(value, width, height))
          return std::string();
        // Well formed but too large: only the limit is news.
        if (parse_size(value, width, height, UNLIMITED_SIDE)) {
          return value + ": at most " + max + "x" + max;
        }
        return must_be(what, value);
      },
      what, OURS);
}

CLI::Validator screenshot() {
  const std::string what = "FRAME:FILE.png, FRAME from 1 to " + std::to_string(MAX_FRAME) +
                           " (for example 100:title.png)";
  return taking(what, [](std::string& value) {
    Screenshot shot;
    return parse_screenshot(value, shot);
  });
}

CLI::Validator output_file() {
  return taking("a file name, or - for standard output",
                [](std::string& value) { return !value.empty(); });
}

CLI::Validator font_file() {
  return taking("a font file",
                [](std::string& value) { return !value.empty() && value != STANDARD_OUTPUT; });
}

bool parse_size(const std::string& text, int& width, int& height, int max_side) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  std::uint64_t w = 0, h = 0;
  const auto max = static_cast<std::uint64_t>(max_side);
  if (!read_whole(text, 0, x, max, w) || !read_whole(text, x + 1, text.size(), max, h)) {
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return width >= 1 && height >= 1;
}

bool parse_screenshot(const std::string& text, Screenshot& shot) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || !read_whole(text, 0, colon, MAX_FRAME, shot.frame)) {
    return false;
  }
  shot.path = text.substr(colon + 1);
  const std::string ext = ".png";
  return shot.frame >= 1 && shot.path.size() > ext.size() &&
         shot.path.compare(shot.path.size() - ext.size(), ext.size(), ext) == 0;
}

std::string refuse_before_parsing(CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") break;  // the rest are no options
    if (argument.size() < 2 || argument[0] != '-') continue;
    const auto equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr) continue;
    CLI::Validator* check = our_validator(option);
    const std::string what = check != nullptr ? check->get_description() : "a value";
    if (equals != std::string::npos) {
      const std::string value = argument.substr(equals + 1);
      // A flag with a value of its own (--scanlines=30) takes one only here.
      if (!takes_value(option) && option->get_fnames().empty()) {
        return "outward: " + name + " takes no value, not " + quoted(value);
      }
      // The parser would take the argument after --name= as its value.
      if (value.empty()) return "outward: " + name + " " + must_be(what, value);
      continue;
    }
    if (!takes_value(option)) continue;
    // A value that may be left out (--loop [ROUNDS]): the next argument is
    // it only when that is no option.
    if (option->get_expected_min() == 0) {
      if (i + 1 < argc && !is_option_name(argv[i + 1])) ++i;
      continue;
    }
    if (i + 1 == argc) return "outward: " + name + " must be followed by " + what;
    const std::string value = argv[++i];
    // --trace --dump-text: a value forgotten; the parser would take the
    // option's name as the file's.
    if (is_option_name(value)) {
      std::string line =
          "outward: " + name + " must be followed by " + what + "; " + value + " is an option";
      std::string as_file = "./" + value;
      if (check != nullptr && (*check)(as_file).empty()) {
        line += " (give ./" + value + " for a file of that name)";
      }
      return line;
    }
  }
  return {};
}

std::string refusal(CLI::App& app, const CLI::ParseError& error) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::vector<std::string> left = app.remaining();
    for (const std::string& argument : left) {
      if (argument != "--") return unexpected(app, argument);
    }
    // Only separators left: all but the first are arguments.
    if (!left.empty()) return unexpected(app, left.front());
  }
  // A value one of our validators refused: the parser stops at the first, and
  // has left every value as it was given.
  for (CLI::Option* option : app.get_options()) {
    CLI::Validator* check = our_validator(option);
    if (check == nullptr) continue;
    for (std::string value : option->results()) {
      // A value left out where it may be (--loop alone) is no value refused.
      if (value.empty() && option->get_expected_min() == 0) continue;
      const std::string refused = (*check)(value);
      if (!refused.empty()) return "outward: --" + option->get_single_name() + " " + refused;
    }
  }
  return parser_words(error);
}

}  // namespace outward::host

// The --help text read as the manual page it is laid out as: sections with
// capitalised names at the margin, paragraphs indented by four, and items (an
// option or an example) whose description is indented by eight.
#pragma once

#include <string>
#include <vector>

namespace outward::dist {

struct Entry {
  std::string tag;                      // the item's first line; empty for a paragraph
  std::vector<std::string> paragraphs;  // each as its source lines, joined by '\n'
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

// False with error (naming the line) when the text strays from that layout.
bool read_help_page(const std::string& text, std::vector<Section>& sections, std::string& error);

// An option item, as the completions see it.
struct Option {
  std::string name;                 // --display
  std::vector<std::string> values;  // the words it takes literally: auto, none, ...
  std::string placeholder;          // what else it takes (FILE, SECONDS, WxH), or empty
  bool takes_value = false;
  bool optional = false;  // the value may be left out: --loop [ROUNDS]
  bool file = false;      // the value is (or ends in) a file name
  bool repeats = false;   // may be given more than once
  std::string summary;    // the description's first sentence, without its full stop
};

std::vector<Option> options_of(const std::vector<Section>& sections);

}  // namespace outward::dist

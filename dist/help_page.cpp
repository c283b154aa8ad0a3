/*
 * Turns indented help text into sections of entries, then picks the option entries out of those
 * sections for the completion writers. The reader works line by line: the indent alone decides a
 * line's role, and a blank line decides whether text joins the paragraph before it. The second
 * step takes the reader's output, so it relies on an empty tag meaning a paragraph and on line
 * breaks inside paragraphs being '\n'.
 */
#include "dist/help_page.h"

#include <algorithm>
#include <sstream>

namespace outward::dist {

namespace {

// Counts spaces only, so a line that starts with a tab has indent 0 and is read as a section name.
int indent_of(const std::string& line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return static_cast<int>(n);
}

}  // namespace

// On failure the sections read so far stay in the output, so callers must check the result before
// using them.
bool read_help_page(const std::string& text, std::vector<Section>& sections, std::string& error) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  sections.clear();
  bool blank_before = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find_first_not_of(' ') == std::string::npos) {
      blank_before = true;
      continue;
    }
    const int indent = indent_of(line);
    const std::string words = line.substr(static_cast<std::size_t>(indent));
    const auto fail = [&](const char* why) {
      error = "help line " + std::to_string(i + 1) + ": " + why + ": " + line;
      return false;
    };
    if (indent == 0) {
      sections.push_back({words, {}});
    } else if (sections.empty()) {
      return fail("text before the first section");
    } else if (indent == 4) {
      std::vector<Entry>& entries = sections.back().entries;
      // Items and paragraphs share indent 4; only an indent of 8 on the very next line makes this
      // one an item.
      const bool item = i + 1 < lines.size() && indent_of(lines[i + 1]) == 8;
      if (item) {
        entries.push_back({words, {}});
      } else if (blank_before || entries.empty() || !entries.back().tag.empty()) {
        entries.push_back({"", {words}});
      } else {
        entries.back().paragraphs.back() += "\n" + words;
      }
    } else if (indent == 8) {
      std::vector<Entry>& entries = sections.back().entries;
      // An empty tag marks a paragraph, which cannot own a description.
      if (entries.empty() || entries.back().tag.empty()) return fail("a description with no item");
      std::vector<std::string>& paragraphs = entries.back().paragraphs;
      if (paragraphs.empty() || blank_before) {
        paragraphs.push_back(words);
      } else {
        paragraphs.back() += "\n" + words;
      }
    } else {
      return fail("indented by neither 4 nor 8");
    }
    blank_before = false;
  }
  if (sections.empty()) {
    error = "the help text is empty";
    return false;
  }
  return true;
}

std::vector<Option> options_of(const std::vector<Section>& sections) {
  std::vector<Option> options;
  for (const Section& section : sections) {
    for (const Entry& entry : section.entries) {
      if (entry.tag.rfind("--", 0) != 0) continue;
      Option o;
      const auto space = entry.tag.find(' ');
      o.name = entry.tag.substr(0, space);
      // --name[=VALUE]: a value only in the same word, so none to complete after it.
      if (const auto optional = o.name.find("[="); optional != std::string::npos) {
        o.name.resize(optional);
      }
      if (space != std::string::npos) {
        // The added bar ends the last alternative too: "auto|none" becomes "auto|none|" and gives
        // both words, while "[ROUNDS]" gives the optional placeholder ROUNDS.
        o.takes_value = true;
        // Alternatives: literal words are lower case; a placeholder has capitals.
        std::string rest = entry.tag.substr(space + 1) + "|";
        for (std::size_t start = 0, bar; (bar = rest.find('|', start)) != std::string::npos;
             start = bar + 1) {
          const std::string word = rest.substr(start, bar - start);
          bool capitals = false;
          for (char c : word) capitals = capitals || (c >= 'A' && c <= 'Z');
          if (capitals && word.size() > 2 && word.front() == '[' && word.back() == ']') {
            o.optional = true;
            o.placeholder = word.substr(1, word.size() - 2);
          } else if (capitals) {
            o.placeholder = word;
          } else {
            o.values.push_back(word);
          }
        }
        // With several placeholders the last one read is kept, and it alone decides this.
        o.file = o.placeholder.find("FILE") != std::string::npos;
      }
      std::string body;
      for (const std::string& p : entry.paragraphs) body += (body.empty() ? "" : " ") + p;
      // Line breaks become spaces so that a phrase wrapped over two lines is still found below.
      for (char& c : body) c = c == '\n' ? ' ' : c;
      o.repeats = body.find("more than once") != std::string::npos;
      // The summary: up to the first full stop, colon or semicolon.
      std::size_t stop = body.size();
      // A missing mark gives npos, the largest value, so min keeps the earlier stop.
      for (const char* end : {". ", ": ", "; "}) stop = std::min(stop, body.find(end));
      o.summary = body.substr(0, stop);
      // A full stop that ends the body has no space after it, so the search above misses it.
      if (!o.summary.empty() && o.summary.back() == '.') o.summary.pop_back();
      options.push_back(o);
    }
  }
  return options;
}

}  // namespace outward::dist

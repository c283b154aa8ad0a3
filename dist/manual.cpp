#include "dist/manual.h"

namespace outward::dist {

namespace {

bool upper(char c) {
  return c >= 'A' && c <= 'Z';
}

// One line of text for roff: backslashes escaped, a dash that starts a word
// (an option, a lone dash) kept a minus sign rather than a hyphen, and a
// leading dot or quote kept from reading as a request.
std::string roff_text(const std::string& text) {
  std::string out;
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out = "\\&";
  bool word_start = true;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && word_start) {
      out += "\\-";
      continue;  // --name: the next dash starts the word too
    } else {
      out += c;
    }
    word_start = c == ' ' || c == '(' || c == '[' || c == '|' || c == '"';
  }
  return out;
}

// An option's first line: the name in bold, then each alternative in bold when
// it is a literal word and in italics when it is a placeholder. Any other
// item's first line (an example) is bold throughout.
std::string roff_tag(const std::string& tag) {
  if (tag.rfind('-', 0) != 0) return "\\fB" + roff_text(tag) + "\\fR";
  const auto space = tag.find(' ');
  std::string out = "\\fB" + roff_text(tag.substr(0, space)) + "\\fR";
  if (space == std::string::npos) return out;
  out += " ";
  const std::string rest = tag.substr(space + 1) + "|";
  for (std::size_t start = 0, bar; (bar = rest.find('|', start)) != std::string::npos;
       start = bar + 1) {
    const std::string word = rest.substr(start, bar - start);
    bool capitals = false;
    for (char c : word) capitals = capitals || upper(c);
    if (start > 0) out += "|";
    out += (capitals ? "\\fI" : "\\fB") + roff_text(word) + "\\fR";
  }
  return out;
}

void add_lines(std::string& out, const std::string& paragraph) {
  std::size_t start = 0;
  for (;;) {
    const auto nl = paragraph.find('\n', start);
    out += roff_text(paragraph.substr(start, nl - start)) + "\n";
    if (nl == std::string::npos) return;
    start = nl + 1;
  }
}

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// For a single-quoted shell word: ' becomes '\'' (bash, zsh) or \' (fish).
std::string single_quoted(const std::string& text, const char* quote) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string(quote) : std::string(1, c);
  return out;
}

std::string joined(const std::vector<std::string>& words, const char* between) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

const char* const GENERATED = "generated from outward --help (platform/host/app/options.cpp)";

}  // namespace

std::string manual_page(const std::vector<Section>& sections, const std::string& version) {
  std::string out = std::string(".\\\" The manual page of outward, ") + GENERATED + ".\n";
  out += ".TH OUTWARD 1 \"\" " + quoted("outward " + version) + " \"User Commands\"\n";
  // The help's own line breaks are suggestions; no hyphenation, ragged right.
  out += ".nh\n.ad l\n";
  for (const Section& section : sections) {
    out += ".SH " + quoted(section.name) + "\n";
    bool first = true;
    for (const Entry& entry : section.entries) {
      if (entry.tag.empty()) {
        if (!first) out += ".PP\n";
        add_lines(out, entry.paragraphs.front());
      } else {
        out += ".TP\n" + roff_tag(entry.tag) + "\n";
        for (std::size_t p = 0; p < entry.paragraphs.size(); ++p) {
          if (p > 0) out += ".IP\n";
          add_lines(out, entry.paragraphs[p]);
        }
      }
      first = false;
    }
  }
  return out;
}

std::string bash_completion(const std::vector<Option>& options) {
  std::string out = std::string("# bash completion for outward, ") + GENERATED + ".\n";
  out += "_outward() {\n";
  out += "  local cur=${COMP_WORDS[COMP_CWORD]} i=$((COMP_CWORD - 1))\n";
  out += "  # A value with a colon (4:3, FRAME:FILE.png) comes split into words at it:\n";
  out += "  # the option is the word before its first piece.\n";
  out += "  while [[ $i -gt 1 && ${COMP_WORDS[i]} == : ]]; do i=$((i - 2)); done\n";
  out += "  case ${COMP_WORDS[i]} in\n";
  std::vector<std::string> names, files, free;
  for (const Option& o : options) {
    names.push_back(o.name);
    // An optional value is typed by hand; the next word may be an option.
    if (!o.takes_value || o.optional) continue;
    if (o.file) {
      files.push_back(o.name);
    } else if (o.values.empty()) {
      free.push_back(o.name);
    } else {
      out += "    " + o.name + ") COMPREPLY=($(compgen -W '" + joined(o.values, " ") +
             "' -- \"$cur\")); return ;;\n";
    }
  }
  if (!files.empty()) {
    out += "    " + joined(files, "|") + ") compopt -o default; COMPREPLY=(); return ;;\n";
  }
  if (!free.empty()) out += "    " + joined(free, "|") + ") COMPREPLY=(); return ;;\n";
  out += "  esac\n";
  out += "  COMPREPLY=($(compgen -W '" + joined(names, " ") + "' -- \"$cur\"))\n";
  out += "}\ncomplete -F _outward outward\n";
  return out;
}

std::string zsh_completion(const std::vector<Option>& options) {
  std::string out =
      std::string("#compdef outward\n# zsh completion for outward, ") + GENERATED + ".\n_arguments";
  for (const Option& o : options) {
    std::string summary;
    for (char c : o.summary) {
      if (c == '[' || c == ']' || c == ':' || c == '\\') summary += '\\';
      summary += c;
    }
    std::string entry = (o.repeats ? "*" : "") + o.name + "[" + summary + "]";
    if (o.takes_value) {
      std::string message = o.placeholder.empty() ? o.name.substr(2) : o.placeholder;
      std::string escaped;
      for (char c : message) escaped += c == ':' ? std::string("\\:") : std::string(1, c);
      entry += (o.optional ? "::" : ":") + escaped + ":";
      if (o.file) {
        entry += "_files";
      } else if (!o.values.empty()) {
        std::string values;
        for (char c : joined(o.values, " "))
          values += c == ':' ? std::string("\\:") : std::string(1, c);
        entry += "(" + values + ")";
      } else {
        entry += " ";
      }
    }
    out += " \\\n  '" + single_quoted(entry, "'\\''") + "'";
  }
  return out + "\n";
}

std::string fish_completion(const std::vector<Option>& options) {
  std::string out = std::string("# fish completion for outward, ") + GENERATED + ".\n";
  out += "complete -c outward -f\n";
  for (const Option& o : options) {
    out += "complete -c outward -l " + o.name.substr(2);
    if (o.file) {
      out += " -r -F";
    } else if (!o.values.empty()) {
      out += " -x -a '" + joined(o.values, " ") + "'";
    } else if (o.takes_value && !o.optional) {
      out += " -x";
    }
    out += " -d '" + single_quoted(o.summary, "\\'") + "'\n";
  }
  return out;
}

}  // namespace outward::dist

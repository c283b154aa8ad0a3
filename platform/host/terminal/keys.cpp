#include "platform/host/terminal/keys.h"

#include <algorithm>

#include "platform/vga/cp437.h"

namespace outward::host {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::size_t MAX_SEQUENCE = 32;  // longer is noise, not a key

using vga::Keystroke;
namespace scan = vga::scan;

Keystroke extended(std::uint8_t code) {
  return Keystroke{0, code};
}

// A byte below 80h as the keystroke that types it.
Keystroke byte_key(std::uint8_t b) {
  switch (b) {
    case 0x00:
      return Keystroke{0, 0x03};  // Ctrl+@
    case 0x08:
      return Keystroke{8, 0x23};  // Ctrl+H
    case 0x09:
      return Keystroke{9, 0x0F};
    case 0x0D:
      return Keystroke{13, 0x1C};
    case 0x1B:
      return Keystroke{27, 0x01};
    case 0x1C:
      return Keystroke{28, 0x2B};
    case 0x1D:
      return Keystroke{29, 0x1B};
    case 0x1E:
      return Keystroke{30, 0x07};
    case 0x1F:
      return Keystroke{31, 0x0C};
    case 0x7F:
      return Keystroke{8, 0x0E};  // the Backspace key
    default:
      break;
  }
  if (b < 0x20) return Keystroke{b, ascii_scan_code(static_cast<std::uint8_t>('a' + b - 1))};
  return Keystroke{b, ascii_scan_code(b)};
}

// The final letter of the cursor and F1 to F4 keys, shared by the CSI and SS3
// forms: its scan code, or 0.
std::uint8_t letter_key(char f) {
  switch (f) {
    case 'A':
      return scan::UP;
    case 'B':
      return scan::DOWN;
    case 'C':
      return scan::RIGHT;
    case 'D':
      return scan::LEFT;
    case 'H':
      return scan::HOME;
    case 'F':
      return scan::END;
    case 'P':
      return scan::F1;
    case 'Q':
      return scan::F2;
    case 'R':
      return scan::F3;
    case 'S':
      return scan::F4;
    default:
      return 0;
  }
}

// The key of a CSI sequence with parameter bytes params and final byte f;
// false for sequences that are not keys (replies, unknown ones).
bool csi_key(std::string_view params, char f, Keystroke& k) {
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return false;
  int first = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    first = first * 10 + (c - '0');
    if (first > 1000) return false;
  }
  static constexpr std::uint8_t TILDE[25] = {0,
                                             scan::HOME,
                                             scan::INSERT,
                                             scan::DEL,
                                             scan::END,
                                             scan::PAGE_UP,
                                             scan::PAGE_DOWN,
                                             scan::HOME,
                                             scan::END,
                                             0,
                                             0,
                                             scan::F1,
                                             scan::F2,
                                             scan::F3,
                                             scan::F4,
                                             scan::F5,
                                             0,
                                             scan::F6,
                                             scan::F7,
                                             scan::F8,
                                             scan::F9,
                                             scan::F10,
                                             0,
                                             scan::F11,
                                             scan::F12};
  // A letter key's first parameter is 1 when a modifier follows (ESC [ 1 ; 5 A);
  // others, such as a cursor position report (ESC [ 12 ; 40 R), are not keys.
  if (f != '~' && first > 1) return false;
  const std::uint8_t code = f == '~'   ? (first < 25 ? TILDE[first] : 0)
                            : f == 'Z' ? 0x0F /* Shift+Tab */
                                       : letter_key(f);
  if (code == 0) return false;
  k = extended(code);
  return true;
}

bool ss3_key(char f, Keystroke& k) {
  const std::uint8_t code = letter_key(f);
  if (code == 0) return false;
  k = extended(code);
  return true;
}

// A Unicode character as the CP437 byte that shows it, or 0.
std::uint8_t cp437_byte(std::uint32_t cp) {
  for (int b = 0x80; b < 0x100; ++b) {
    if (vga::CP437_TO_UNICODE[b] == cp) return static_cast<std::uint8_t>(b);
  }
  return 0;
}

// Decodes one key (or one ignored sequence) at the start of s. Returns the
// bytes used, or 0 when s is the unfinished start of a sequence and force is
// false; with force, whatever is there is taken as typed.
std::size_t decode_one(std::string_view s, bool force, std::vector<Keystroke>& out) {
  const auto b0 = static_cast<std::uint8_t>(s[0]);
  if (b0 == ESC) {
    if (s.size() < 2) {
      if (!force) return 0;
      out.push_back(byte_key(ESC));
      return 1;
    }
    const char kind = s[1];
    if (kind == '[' || kind == 'O') {
      Keystroke k;
      if (kind == 'O') {
        if (s.size() < 3) {
          if (force) out.push_back(byte_key(ESC));
          return force ? 1 : 0;
        }
        if (ss3_key(s[2], k)) out.push_back(k);
        return 3;
      }
      if (s.size() >= 3 && s[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
        if (s.size() < 4) {
          if (force) out.push_back(byte_key(ESC));
          return force ? 1 : 0;
        }
        if (s[3] >= 'A' && s[3] <= 'E')
          out.push_back(extended(static_cast<std::uint8_t>(scan::F1 + s[3] - 'A')));
        return 4;
      }
      std::size_t i = 2;
      while (i < s.size() && i < MAX_SEQUENCE && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
      if (i >= MAX_SEQUENCE) return i;  // noise: dropped
      if (i == s.size()) {
        if (force) out.push_back(byte_key(ESC));
        return force ? 1 : 0;
      }
      const char f = s[i];
      if (f < 0x40 || f > 0x7E) return i;  // broken off by another byte: dropped
      if (csi_key(s.substr(2, i - 2), f, k)) out.push_back(k);
      return i + 1;
    }
    // Esc then anything else: the Esc alone, then that key (Alt+key arrives so).
    out.push_back(byte_key(ESC));
    return 1;
  }
  if (b0 < 0x80) {
    out.push_back(byte_key(b0));
    return 1;
  }
  // UTF-8: the character in code page 437 if it has one.
  const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (length == 0 || b0 > 0xF4) return 1;
  std::uint32_t cp = b0 & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return force ? i : 0;
    const auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return i;
    cp = cp << 6 | (b & 0x3F);
  }
  if (const std::uint8_t c = cp437_byte(cp)) out.push_back(Keystroke{c, 0});
  return length;
}

// Returns how many bytes were taken; the rest waits in d.pending.
std::size_t decode(KeyDecoder& d, std::string_view s, bool force, std::vector<Keystroke>& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t used = decode_one(s.substr(i), force, out);
    if (used == 0) break;
    i += used;
  }
  d.pending.assign(s.substr(i));
  return i;
}

}  // namespace

std::uint8_t ascii_scan_code(std::uint8_t ch) {
  // Each row of the US keyboard from its first scan code, unshifted and shifted.
  struct Row {
    std::uint8_t first;
    std::string_view plain, shifted;
  };
  static constexpr Row ROWS[] = {{0x02, "1234567890-=", "!@#$%^&*()_+"},
                                 {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
                                 {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
                                 {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"}};
  if (ch == ' ') return 0x39;
  for (const Row& row : ROWS) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      if (row.plain[i] == ch || row.shifted[i] == ch)
        return static_cast<std::uint8_t>(row.first + i);
    }
  }
  return 0;
}

void decode_keys(KeyDecoder& d, std::string_view bytes, std::uint64_t now_ns,
                 std::vector<vga::Keystroke>& out) {
  const bool was_waiting = !d.pending.empty();
  std::string s = d.pending;
  s.append(bytes);
  // A sequence still waiting keeps its start time; a new one starts now.
  if (decode(d, s, false, out) > 0 || !was_waiting) d.pending_since_ns = now_ns;
}

std::uint64_t expire_keys(KeyDecoder& d, std::uint64_t now_ns, std::vector<vga::Keystroke>& out) {
  if (d.pending.empty()) return 0;
  if (now_ns - d.pending_since_ns < ESC_TIMEOUT_NS) return d.pending_since_ns + ESC_TIMEOUT_NS;
  const std::string s = d.pending;
  decode(d, s, true, out);
  return 0;
}

bool take_device_attributes(std::string& bytes, bool& sixel) {
  for (std::size_t start = bytes.find("\x1b[?"); start != std::string::npos;
       start = bytes.find("\x1b[?", start + 1)) {
    std::size_t end = start + 3;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
      ++end;
    if (end >= bytes.size() || bytes[end] != 'c') continue;
    sixel = false;
    const std::string params = bytes.substr(start + 3, end - start - 3);
    std::size_t p = 0;
    while (p <= params.size()) {
      const std::size_t q = std::min(params.find(';', p), params.size());
      if (params.compare(p, q - p, "4") == 0) sixel = true;
      p = q + 1;
    }
    bytes.erase(start, end + 1 - start);
    return true;
  }
  return false;
}

bool take_cell_size(std::string& bytes, int& width, int& height) {
  for (std::size_t start = bytes.find("\x1b[6;"); start != std::string::npos;
       start = bytes.find("\x1b[6;", start + 1)) {
    int n[2] = {0, 0};
    std::size_t i = start + 4;
    for (int k = 0; k < 2; ++k) {
      const std::size_t first = i;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - first < 6) {
        n[k] = n[k] * 10 + (bytes[i] - '0');
        ++i;
      }
      if (i == first || i >= bytes.size() || bytes[i] != (k == 0 ? ';' : 't')) {
        i = std::string::npos;
        break;
      }
      ++i;
    }
    if (i == std::string::npos || n[0] == 0 || n[1] == 0) continue;
    height = n[0];
    width = n[1];
    bytes.erase(start, i - start);
    return true;
  }
  return false;
}

}  // namespace outward::host

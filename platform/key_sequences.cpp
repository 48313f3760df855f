#include "platform/key_sequences.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/cp437.h"

namespace peltaro {
namespace {

constexpr char kEsc = '\x1b';

// Modifier bits as xterm counts them in its parameter m = 1 + bits.
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;

// First scan codes of the modified function-key rows: F1-F10 count up from
// these, F11 and F12 have rows of their own.
constexpr std::uint8_t kShiftF1 = 84;
constexpr std::uint8_t kCtrlF1 = 94;
constexpr std::uint8_t kAltF1 = 104;
constexpr std::uint8_t kShiftF11 = 135;
constexpr std::uint8_t kCtrlF11 = 137;
constexpr std::uint8_t kAltF11 = 139;
constexpr std::uint8_t kCtrl2 = 3;   // NUL: Ctrl+Space or Ctrl+2
constexpr std::uint8_t kAlt1 = 120;  // Alt+1 .. Alt+9, Alt+0, Alt+-, Alt+= : 120-131
constexpr std::uint8_t kAltO = 24;

// Scan codes of the letter keys a-z, for Alt+letter.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// The kitty keyboard protocol's code for the Pause key.
constexpr int kKittyPause = 57362;
// Parameters larger than this are no key's and read as malformed.
constexpr int kLargestParameter = 99999;

enum class NamedKey { Up, Down, Right, Left, Home, End, Insert, Delete, PageUp, PageDown, F1 };

// A key without a character and the modifiers held with it; F1 + n - 1 is Fn.
struct Press {
  NamedKey key = NamedKey::Up;
  int function = 0;  // 1-12 when key is F1
  unsigned modifiers = 0;
};

constexpr Press named(NamedKey key, unsigned modifiers = 0) { return {key, 0, modifiers}; }
constexpr Press functionKey(int n, unsigned modifiers = 0) { return {NamedKey::F1, n, modifiers}; }

Key pcKey(const Press& press) {
  if (press.key == NamedKey::F1) {
    const int n = press.function;
    const auto row = [n](std::uint8_t firstOfTen, std::uint8_t firstOfEleven) {
      return Key::extended(
          static_cast<std::uint8_t>(n <= 10 ? firstOfTen + n - 1 : firstOfEleven + n - 11));
    };
    switch (press.modifiers) {
      case 0:
        return row(scan::kF1, scan::kF11);
      case kShift:
        return row(kShiftF1, kShiftF11);
      case kCtrl:
        return row(kCtrlF1, kCtrlF11);
      case kAlt:
        return row(kAltF1, kAltF11);
      default:
        return Key::other();
    }
  }
  struct Codes {
    std::uint8_t plain;
    std::uint8_t withCtrl;  // 0: Ctrl gives no PC code
  };
  static constexpr Codes codes[] = {
      {scan::kUp, 0},
      {scan::kDown, 0},
      {scan::kRight, scan::kCtrlRight},
      {scan::kLeft, scan::kCtrlLeft},
      {scan::kHome, scan::kCtrlHome},
      {scan::kEnd, scan::kCtrlEnd},
      {scan::kInsert, 0},
      {scan::kDelete, 0},
      {scan::kPageUp, scan::kCtrlPageUp},
      {scan::kPageDown, scan::kCtrlPageDown},
  };
  const Codes& c = codes[static_cast<int>(press.key)];
  if (press.modifiers == 0) return Key::extended(c.plain);
  if (press.modifiers == kCtrl && c.withCtrl != 0) return Key::extended(c.withCtrl);
  return Key::other();
}

// What a run of bytes means: nothing (a sequence that is dropped), a named
// key still open to an Alt prefix, or a finished event.
struct Meaning {
  enum class Kind { Dropped, Named, Event };
  Kind kind = Kind::Dropped;
  Press press{};
  KeyEvent event{};

  Meaning() = default;
  Meaning(Press p) : kind(Kind::Named), press(p) {}
  Meaning(KeyEvent e) : kind(Kind::Event), event(e) {}
};

struct Step {
  bool complete = false;
  std::size_t length = 0;
  Meaning meaning;
  bool runaway = false;

  static Step incomplete() { return {}; }
  static Step done(std::size_t length, Meaning meaning) { return {true, length, meaning}; }
  static Step runawayOf(std::size_t length) { return {true, length, {}, true}; }
};

std::optional<KeyEvent> eventOf(const Meaning& meaning) {
  switch (meaning.kind) {
    case Meaning::Kind::Named:
      return pcKey(meaning.press);
    case Meaning::Kind::Event:
      return meaning.event;
    case Meaning::Kind::Dropped:
      break;
  }
  return std::nullopt;
}

Meaning withAlt(Meaning meaning) {
  switch (meaning.kind) {
    case Meaning::Kind::Named:
      meaning.press.modifiers |= kAlt;
      return meaning;
    case Meaning::Kind::Event:
      return KeyEvent{Key::other()};
    case Meaning::Kind::Dropped:
      break;
  }
  return meaning;
}

std::uint8_t byteAt(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

bool isParameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool isFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The ';'-separated numbers of a parameter string; an empty field is 0 and a
// ':' sub-parameter is ignored. Nothing when a field is not a number.
std::optional<std::vector<int>> parseFields(std::string_view params) {
  std::vector<int> fields;
  if (params.empty()) return fields;
  int value = 0;
  bool inSubParameter = false;
  for (const char c : params) {
    if (c == ';') {
      fields.push_back(value);
      value = 0;
      inSubParameter = false;
    } else if (c == ':') {
      inSubParameter = true;
    } else if (c >= '0' && c <= '9') {
      if (inSubParameter) continue;
      value = value * 10 + (c - '0');
      if (value > kLargestParameter) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  fields.push_back(value);
  return fields;
}

// The modifier bits of xterm's parameter m (absent, 0 and 1: none).
unsigned modifierBits(int m) { return m <= 1 ? 0 : static_cast<unsigned>(m - 1); }

// Keys sent as `CSI n ~` (and with rxvt's other suffixes). 25-34 are
// Shift+F3-F10 as rxvt and the Linux console send them; the Linux console
// sends Shift+F1/F2 as 23/24, which are F11/F12 everywhere else.
std::optional<Press> tildeKey(int n, TerminalFlavour flavour) {
  struct Entry {
    int code;
    Press press;
  };
  static constexpr Entry kEntries[] = {
      {1, named(NamedKey::Home)},    {2, named(NamedKey::Insert)}, {3, named(NamedKey::Delete)},
      {4, named(NamedKey::End)},     {5, named(NamedKey::PageUp)}, {6, named(NamedKey::PageDown)},
      {7, named(NamedKey::Home)},    {8, named(NamedKey::End)},    {11, functionKey(1)},
      {12, functionKey(2)},          {13, functionKey(3)},         {14, functionKey(4)},
      {15, functionKey(5)},          {17, functionKey(6)},         {18, functionKey(7)},
      {19, functionKey(8)},          {20, functionKey(9)},         {21, functionKey(10)},
      {23, functionKey(11)},         {24, functionKey(12)},        {25, functionKey(3, kShift)},
      {26, functionKey(4, kShift)},  {28, functionKey(5, kShift)}, {29, functionKey(6, kShift)},
      {31, functionKey(7, kShift)},  {32, functionKey(8, kShift)}, {33, functionKey(9, kShift)},
      {34, functionKey(10, kShift)},
  };
  if (flavour == TerminalFlavour::LinuxConsole && (n == 23 || n == 24)) {
    return functionKey(n - 22, kShift);
  }
  for (const Entry& e : kEntries) {
    if (e.code == n) return e.press;
  }
  return std::nullopt;
}

// Keys sent as a letter final, by CSI (`CSI 1;m X`) and SS3 alike.
std::optional<Press> letterKey(char final) {
  static constexpr std::string_view kFinals = "ABCDHF";
  static constexpr NamedKey kKeys[] = {NamedKey::Up,   NamedKey::Down, NamedKey::Right,
                                       NamedKey::Left, NamedKey::Home, NamedKey::End};
  if (const std::size_t at = kFinals.find(final); at != std::string_view::npos) {
    return named(kKeys[at]);
  }
  if (final >= 'P' && final <= 'S') return functionKey(final - 'P' + 1);
  return std::nullopt;
}

// rxvt's lower-case finals: Shift+arrow after CSI, Ctrl+arrow after SS3.
std::optional<Press> rxvtArrow(char final, unsigned modifiers) {
  if (final < 'a' || final > 'd') return std::nullopt;
  Press press = *letterKey(static_cast<char>(final - 'a' + 'A'));
  press.modifiers = modifiers;
  return press;
}

struct Reading {
  TerminalFlavour flavour;
  bool expectingReport;
};

Meaning interpretCsi(std::string_view params, std::string_view intermediates, char final,
                     const Reading& reading) {
  if (!params.empty() && params[0] >= '<') {
    if (params[0] == '?' && final == 'c' && intermediates.empty())
      return KeyEvent{DeviceAttributes{}};
    return {};
  }
  if (!intermediates.empty()) return {};
  const std::optional<std::vector<int>> fields = parseFields(params);
  if (!fields) return {};
  const std::vector<int>& f = *fields;

  if (final == 'u') {
    if (!f.empty() && f[0] == kKittyPause) return KeyEvent{Key::breakKey()};
    return {};
  }
  if (final == 'R' && reading.expectingReport && f.size() == 2 && f[0] >= 1 && f[1] >= 1) {
    return KeyEvent{CursorReport{f[0], f[1]}};
  }
  if (final == 'P' && f.empty() && reading.flavour == TerminalFlavour::LinuxConsole) {
    return KeyEvent{Key::breakKey()};
  }
  if (final == 'Z') {
    return f.empty() ? Meaning{KeyEvent{Key::extended(scan::kShiftTab)}}
                     : Meaning{KeyEvent{Key::other()}};
  }
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (f.empty() || f.size() > 2 || (final != '~' && f.size() != 1)) return {};
    std::optional<Press> press = tildeKey(f[0], reading.flavour);
    if (!press) return {};
    switch (final) {
      case '~':
        press->modifiers |= f.size() == 2 ? modifierBits(f[1]) : 0;
        break;
      case '$':
        press->modifiers |= kShift;
        break;
      case '^':
        press->modifiers |= kCtrl;
        break;
      default:
        press->modifiers |= kShift | kCtrl;
        break;
    }
    return *press;
  }
  if (std::optional<Press> press = letterKey(final)) {
    if (f.empty()) return *press;
    if (f.size() != 2 || f[0] > 1) return {};
    press->modifiers = modifierBits(f[1]);
    return *press;
  }
  if (f.empty()) {
    if (std::optional<Press> press = rxvtArrow(final, kShift)) return *press;
  }
  return {};
}

// `bytes` starts with CSI (ESC [) or SS3 (ESC O).
Step decodeControlSequence(std::string_view bytes, const Reading& reading) {
  const bool csi = bytes[1] == '[';
  std::size_t i = 2;
  if (csi && bytes.size() > 2 && bytes[2] == '[') {
    // The Linux console's F1-F5: `CSI [ A` .. `CSI [ E`.
    if (bytes.size() < 4) return Step::incomplete();
    const char c = bytes[3];
    if (c >= 'A' && c <= 'E') return Step::done(4, functionKey(c - 'A' + 1));
    return isFinal(byteAt(bytes, 3)) ? Step::done(4, {}) : Step::done(3, {});
  }
  // No key's sequence is longer than kLongestKeySequence; one that is still
  // going there is not looked at any further.
  const std::size_t limit = std::min(bytes.size(), kLongestKeySequence);
  while (i < limit && isParameter(byteAt(bytes, i))) ++i;
  const std::string_view params = bytes.substr(2, i - 2);
  // rxvt ends its Shift forms with '$', which the grammar counts as an
  // intermediate; after plain digits it is the final.
  const bool digitsOnly = !params.empty() && std::all_of(params.begin(), params.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (csi && digitsOnly && i < bytes.size() && bytes[i] == '$') {
    return Step::done(i + 1, interpretCsi(params, {}, '$', reading));
  }
  const std::size_t intermediatesStart = i;
  while (i < limit && isIntermediate(byteAt(bytes, i))) ++i;
  if (i == kLongestKeySequence) return Step::runawayOf(i);
  if (i == bytes.size()) return Step::incomplete();
  if (!isFinal(byteAt(bytes, i))) {
    // A byte outside the grammar cuts the sequence short; it starts the next
    // key. Nothing between: the two bytes were Alt+[ or Alt+O.
    if (i > 2) return Step::done(i, {});
    return Step::done(
        2, csi ? Meaning{KeyEvent{Key::other()}} : Meaning{KeyEvent{Key::extended(kAltO)}});
  }
  const char final = bytes[i];
  const std::string_view intermediates = bytes.substr(intermediatesStart, i - intermediatesStart);
  if (csi) return Step::done(i + 1, interpretCsi(params, intermediates, final, reading));
  if (!params.empty() || !intermediates.empty()) return Step::done(i + 1, {});
  if (std::optional<Press> press = letterKey(final)) return Step::done(i + 1, *press);
  if (std::optional<Press> press = rxvtArrow(final, kCtrl)) return Step::done(i + 1, *press);
  return Step::done(i + 1, {});
}

// One UTF-8 character; a malformed one ends before its first wrong byte.
Step decodeUtf8(std::string_view bytes) {
  const std::uint8_t lead = byteAt(bytes, 0);
  std::size_t need = 0;
  char32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    codePoint = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    codePoint = lead & 0x07u;
  } else {
    return Step::done(1, KeyEvent{Key::other()});
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (k >= bytes.size()) return Step::incomplete();
    // The second byte's range also rules out overlong forms, surrogates and
    // code points past U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (k == 1) {
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    const std::uint8_t b = byteAt(bytes, k);
    if (b < low || b > high) return Step::done(k, KeyEvent{Key::other()});
    codePoint = (codePoint << 6) | (b & 0x3Fu);
  }
  const std::optional<std::uint8_t> byte = cp437FromCodePoint(codePoint);
  if (!byte || *byte < 0x20) return Step::done(need + 1, KeyEvent{Key::other()});
  return Step::done(need + 1, KeyEvent{Key::character(*byte)});
}

Step decodeEscape(std::string_view bytes, const Reading& reading) {
  if (bytes.size() < 2) return Step::incomplete();
  const char c = bytes[1];
  if (c == '[' || c == 'O') return decodeControlSequence(bytes, reading);
  if (c == kEsc) {
    if (bytes.size() < 3) return Step::incomplete();
    if (bytes[2] != '[' && bytes[2] != 'O') return Step::done(1, KeyEvent{Key::character(27)});
    const Step inner = decodeControlSequence(bytes.substr(1), reading);
    if (!inner.complete) return inner;
    if (inner.runaway) return Step::runawayOf(inner.length + 1);
    return Step::done(inner.length + 1, withAlt(inner.meaning));
  }
  if (byteAt(bytes, 1) >= 0x80) {
    const Step inner = decodeUtf8(bytes.substr(1));
    if (!inner.complete) return inner;
    return Step::done(inner.length + 1, KeyEvent{Key::other()});
  }
  if (c >= 'a' && c <= 'z') return Step::done(2, KeyEvent{Key::extended(kLetterScan[c - 'a'])});
  if (c >= 'A' && c <= 'Z') return Step::done(2, KeyEvent{Key::extended(kLetterScan[c - 'A'])});
  static constexpr std::string_view kAltDigitRow = "1234567890-=";
  if (const std::size_t at = kAltDigitRow.find(c); at != std::string_view::npos) {
    return Step::done(2, KeyEvent{Key::extended(static_cast<std::uint8_t>(kAlt1 + at))});
  }
  return Step::done(2, KeyEvent{Key::other()});
}

Step decode(std::string_view bytes, const Reading& reading) {
  const std::uint8_t b = byteAt(bytes, 0);
  if (b == 0x1B) return decodeEscape(bytes, reading);
  if (b == 0x00) return Step::done(1, KeyEvent{Key::extended(kCtrl2)});
  if (b == 0x7F || b == 0x08) return Step::done(1, KeyEvent{Key::character(8)});
  if (b < 0x80) return Step::done(1, KeyEvent{Key::character(b)});
  return decodeUtf8(bytes);
}

// The head of bytes whose rest did not come in time.
Step resolveStalled(std::string_view bytes) {
  if (bytes[0] != kEsc) return Step::done(bytes.size(), KeyEvent{Key::other()});
  if (bytes.size() == 1 || bytes == "\x1b\x1b") return Step::done(1, KeyEvent{Key::character(27)});
  if (bytes == "\x1bO") return Step::done(2, KeyEvent{Key::extended(kAltO)});
  return Step::done(bytes.size(), KeyEvent{Key::other()});
}

}  // namespace

KeySequence readKeySequence(std::string_view bytes, TerminalFlavour flavour, bool expectingReport) {
  const Step step = decode(bytes, Reading{flavour, expectingReport});
  return {step.complete, step.length, step.complete ? eventOf(step.meaning) : std::nullopt,
          step.runaway};
}

RunawayRest restOfRunaway(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (isParameter(byteAt(bytes, i)) || isIntermediate(byteAt(bytes, i)))) {
    ++i;
  }
  if (i == bytes.size()) return {i, false};
  // A final byte ends the sequence and goes with it; any other byte is the
  // next key's.
  return {isFinal(byteAt(bytes, i)) ? i + 1 : i, true};
}

KeySequence resolveStalledSequence(std::string_view bytes) {
  const Step step = resolveStalled(bytes);
  return {true, step.length, eventOf(step.meaning)};
}

}  // namespace peltaro

#include "terminal/key_sequences.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/control_codes.h"
#include "terminal/control_string.h"
#include "terminal/key_sequence_table.h"
#include "terminal/typed_character.h"

namespace peltaro {
namespace {

using namespace key_table;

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

// Scan codes of the letter keys a-z, for Alt+letter.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// Alt with the key that types `c`: the PC's Alt code for the letters and
// the digit row, a refused key for any other.
Key altKey(char c) {
  if (c >= 'a' && c <= 'z') return Key::extended(kLetterScan[c - 'a']);
  if (c >= 'A' && c <= 'Z') return Key::extended(kLetterScan[c - 'A']);
  static constexpr std::string_view kAltDigitRow = "1234567890-=";
  if (const std::size_t at = kAltDigitRow.find(c); at != std::string_view::npos) {
    return Key::extended(static_cast<std::uint8_t>(kAlt1 + at));
  }
  return Key::other();
}

// The kitty keyboard protocol's code for the Pause key.
constexpr int kKittyPause = 57362;
// Parameters larger than this are no key's and read as malformed.
constexpr int kLargestParameter = 99999;

// ---- From a press to the PC key ----

// Fn (1-12) with `modifiers`.
Key functionKeyCode(int n, unsigned modifiers) {
  const auto row = [n](std::uint8_t firstOfTen, std::uint8_t firstOfEleven) {
    return Key::extended(
        static_cast<std::uint8_t>(n <= 10 ? firstOfTen + n - 1 : firstOfEleven + n - 11));
  };
  switch (modifiers) {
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

// Every key but the keypad's centre, whose sequence is dropped (`pressed`).
Key pcKey(const Press& press) {
  if (press.key == NamedKey::F1) return functionKeyCode(press.function, press.modifiers);
  if (press.key == NamedKey::Pause) return press.modifiers == 0 ? Key::breakKey() : Key::other();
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

// ---- Reading the bytes ----

KeySequence incomplete() { return {}; }
KeySequence dropped(std::size_t length) { return {KeySequence::Kind::Dropped, length, {}}; }
KeySequence event(std::size_t length, KeyEvent e) { return {KeySequence::Kind::Event, length, e}; }

// How a sequence is read: by which terminal, whether a cursor report is
// awaited, and the modifiers of an ESC in front of it (rxvt's Meta prefix),
// which counts towards the sequence's longest length.
struct Reading {
  const KeyFlavour& flavour;
  bool expectingReport;
  unsigned prefix = 0;
  std::size_t longest = kLongestKeySequence;
};

// A key with the prefix's modifiers; an answer or a key that has no
// modified forms becomes a refused key with them.
KeySequence pressed(std::size_t length, Press press, const Reading& reading) {
  if (press.key == NamedKey::KeypadCentre) return dropped(length);
  press.modifiers |= reading.prefix;
  return event(length, pcKey(press));
}
KeySequence fixed(std::size_t length, KeyEvent e, const Reading& reading) {
  return event(length, reading.prefix != 0 ? KeyEvent{Key::other()} : e);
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

// `CSI n ~` (or rxvt's `$`, `^`, `@` in place of `~`) as a key.
std::optional<Press> tildeKey(int n, char final) {
  std::optional<Press> press = find(kTildeKeys, "\x1b[" + std::to_string(n) + "~");
  if (!press) return std::nullopt;
  switch (final) {
    case '$':
      press->modifiers |= kShift;
      break;
    case '^':
      press->modifiers |= kCtrl;
      break;
    case '@':
      press->modifiers |= kShift | kCtrl;
      break;
    default:
      break;
  }
  return press;
}

// The CSI finals no table holds: kitty's keys, the cursor-position reply,
// the plain `CSI P` the flavour decides on and Shift+Tab. Nothing for any
// other final, or for a form of 'R' or 'P' that is a key of the tables.
std::optional<KeySequence> interpretSpecialCsi(std::size_t length, const std::vector<int>& f,
                                               char final, const Reading& reading) {
  switch (final) {
    case 'u':
      if (!f.empty() && f[0] == kKittyPause) return fixed(length, Key::breakKey(), reading);
      return dropped(length);
    case 'R':
      if (reading.expectingReport && f.size() == 2 && f[0] >= 1 && f[1] >= 1) {
        return fixed(length, CursorReport{f[0], f[1]}, reading);
      }
      return std::nullopt;
    case 'P':
      if (f.empty()) return pressed(length, reading.flavour.plainCsiP, reading);
      return std::nullopt;
    case 'Z':
      return fixed(length, f.empty() ? Key::extended(scan::kShiftTab) : Key::other(), reading);
    default:
      return std::nullopt;
  }
}

bool isTildeFinal(char final) {
  return final == '~' || final == '$' || final == '^' || final == '@';
}

// `CSI n ~` and `CSI n;m ~`, or rxvt's `CSI n $` (`^`, `@`).
KeySequence interpretTildeCsi(std::size_t length, const std::vector<int>& f, char final,
                              const Reading& reading) {
  if (f.empty() || f.size() > 2 || (final != '~' && f.size() != 1)) return dropped(length);
  std::optional<Press> press = tildeKey(f[0], final);
  if (!press) return dropped(length);
  if (f.size() == 2) press->modifiers |= modifierBits(f[1]);
  return pressed(length, *press, reading);
}

// `CSI X` and `CSI 1;m X` with a letter final.
KeySequence interpretLetterCsi(std::size_t length, const std::vector<int>& f, char final,
                               const Reading& reading) {
  const std::string plain = std::string("\x1b[") + final;
  if (std::optional<Press> press = find(kLetterKeys, plain)) {
    if (f.empty()) return pressed(length, *press, reading);
    if (f.size() != 2 || f[0] > 1) return dropped(length);
    press->modifiers = modifierBits(f[1]);
    return pressed(length, *press, reading);
  }
  if (f.empty()) {
    if (std::optional<Press> press = find(kPlainKeys, plain)) {
      return pressed(length, *press, reading);
    }
  }
  return dropped(length);
}

// The key the flavour gives `sequence` (whole), if it gives one.
std::optional<KeySequence> overridden(std::string_view sequence, const Reading& reading) {
  const std::optional<Press> press = find(reading.flavour.overrides, sequence);
  if (!press) return std::nullopt;
  return pressed(sequence.size(), *press, reading);
}

// A CSI sequence, `sequence` whole: the answers, the flavour's keys and st's
// first, then the keys of the tables.
KeySequence interpretCsi(std::string_view sequence, std::string_view params,
                         std::string_view intermediates, char final, const Reading& reading) {
  const std::size_t length = sequence.size();
  if (!params.empty() && params[0] >= '<') {
    const bool deviceAttributes = params[0] == '?' && final == 'c' && intermediates.empty();
    return deviceAttributes ? fixed(length, DeviceAttributes{}, reading) : dropped(length);
  }
  if (!intermediates.empty()) return dropped(length);
  if (std::optional<KeySequence> own = overridden(sequence, reading)) return *own;
  if (std::optional<Press> press = find(kStKeys, sequence)) return pressed(length, *press, reading);
  const std::optional<std::vector<int>> fields = parseFields(params);
  if (!fields) return dropped(length);
  if (std::optional<KeySequence> special = interpretSpecialCsi(length, *fields, final, reading)) {
    return *special;
  }
  if (isTildeFinal(final)) return interpretTildeCsi(length, *fields, final, reading);
  return interpretLetterCsi(length, *fields, final, reading);
}

// `SS3 m X` (konsole, qterminal, cool-retro-term): a key of the letter
// table with xterm's modifier parameter m as the only one.
KeySequence interpretModifiedSs3(std::string_view sequence, std::string_view params,
                                 const Reading& reading) {
  const std::optional<std::vector<int>> fields = parseFields(params);
  std::optional<Press> press = find(kLetterKeys, std::string("\x1bO") + sequence.back());
  if (!fields || fields->size() != 1 || !press) return dropped(sequence.size());
  press->modifiers = modifierBits(fields->front());
  return pressed(sequence.size(), *press, reading);
}

// An SS3 sequence, `sequence` whole.
KeySequence interpretSs3(std::string_view sequence, std::string_view params,
                         std::string_view intermediates, const Reading& reading) {
  const std::size_t length = sequence.size();
  if (std::optional<KeySequence> own = overridden(sequence, reading)) return *own;
  if (!intermediates.empty()) return dropped(length);
  if (!params.empty()) return interpretModifiedSs3(sequence, params, reading);
  if (std::optional<Press> press = find(kLetterKeys, sequence)) {
    return pressed(length, *press, reading);
  }
  if (std::optional<Press> press = find(kPlainKeys, sequence)) {
    return pressed(length, *press, reading);
  }
  if (std::optional<std::uint8_t> character = findCharacter(kApplicationKeypad, sequence)) {
    return fixed(length, Key::character(*character), reading);
  }
  return dropped(length);
}

// The Linux console's F1-F5: `CSI [ A` .. `CSI [ E`; `bytes` starts `CSI [`.
KeySequence decodeLinuxConsoleFunctionKey(std::string_view bytes, const Reading& reading) {
  if (bytes.size() < 4) return incomplete();
  if (std::optional<Press> press = find(kPlainKeys, bytes.substr(0, 4))) {
    return pressed(4, *press, reading);
  }
  return dropped(isFinal(byteAt(bytes, 3)) ? 4 : 3);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// With the length of the ESC in front added.
KeySequence afterPrefix(KeySequence inner) {
  if (inner.kind != KeySequence::Kind::Incomplete) ++inner.length;
  return inner;
}

KeySequence decodeControlSequence(std::string_view bytes, const Reading& reading);

// terminology writes `SS3 m X` after CSI: `ESC [ O 3 P` is its Alt+F1. `CSI O`
// followed by anything but a digit is a focus report, dropped.
KeySequence decodeSs3AfterCsi(std::string_view bytes, const Reading& reading) {
  if (bytes.size() < 4) return incomplete();
  if (!isDigit(bytes[3])) return dropped(3);
  Reading shorter = reading;
  shorter.longest = reading.longest - 1;
  const std::string ss3 = "\x1bO" + std::string(bytes.substr(3, shorter.longest));
  return afterPrefix(decodeControlSequence(ss3, shorter));
}

// `bytes` starts with CSI (ESC [) or SS3 (ESC O).
KeySequence decodeControlSequence(std::string_view bytes, const Reading& reading) {
  const bool csi = bytes[1] == '[';
  if (csi && bytes.size() > 2 && bytes[2] == '[')
    return decodeLinuxConsoleFunctionKey(bytes, reading);
  if (csi && bytes.size() > 2 && bytes[2] == 'O') return decodeSs3AfterCsi(bytes, reading);
  // No key's sequence is longer than kLongestKeySequence; one that is still
  // going there is not looked at any further.
  const std::size_t limit = std::min(bytes.size(), reading.longest);
  std::size_t i = 2;
  while (i < limit && isParameter(byteAt(bytes, i))) ++i;
  const std::string_view params = bytes.substr(2, i - 2);
  // rxvt ends its Shift forms with '$', which the grammar counts as an
  // intermediate; after plain digits it is the final.
  if (csi && isDigits(params) && i < bytes.size() && bytes[i] == '$') {
    return interpretCsi(bytes.substr(0, i + 1), params, {}, '$', reading);
  }
  const std::size_t intermediatesStart = i;
  while (i < limit && isIntermediate(byteAt(bytes, i))) ++i;
  if (i == reading.longest) return {KeySequence::Kind::Runaway, i, {}};
  if (i == bytes.size()) return incomplete();
  if (!isFinal(byteAt(bytes, i))) {
    // A byte outside the grammar cuts the sequence short; it starts the next
    // key. Nothing between: the two bytes were Alt+[ or Alt+O.
    if (i > 2) return dropped(i);
    return fixed(2, csi ? Key::other() : altKey('O'), reading);
  }
  const std::string_view intermediates = bytes.substr(intermediatesStart, i - intermediatesStart);
  if (csi) return interpretCsi(bytes.substr(0, i + 1), params, intermediates, bytes[i], reading);
  return interpretSs3(bytes.substr(0, i + 1), params, intermediates, reading);
}

// `bytes` starts with the ESC and introducer of a control string: dropped up
// to its end. One still going at kLongestKeySequence is dropped as it comes.
KeySequence decodeControlString(std::string_view bytes) {
  ControlStringScan scan(bytes[1]);
  const std::size_t limit = std::min(bytes.size(), kLongestKeySequence);
  const std::size_t length = 2 + scan.follow(bytes.substr(2, limit - 2));
  if (scan.ended()) return dropped(length);
  if (length == kLongestKeySequence) return {KeySequence::Kind::RunawayString, length, {}};
  return incomplete();
}

// ESC ESC: rxvt's Meta prefix before a CSI or SS3 key, or else two Esc
// presses read at once.
KeySequence decodeAfterSecondEscape(std::string_view bytes, const Reading& reading) {
  if (bytes.size() < 3) return incomplete();
  if (bytes[2] != '[' && bytes[2] != 'O') return event(1, Key::character(kEscape));
  Reading withAlt = reading;
  withAlt.prefix = kAlt;
  withAlt.longest = kLongestKeySequence - 1;
  return afterPrefix(decodeControlSequence(bytes.substr(1), withAlt));
}

// ESC and a typed character from 0x80 on: Alt with it, which has no PC code.
KeySequence decodeAltCharacter(std::string_view bytes) {
  KeySequence inner = afterPrefix(readTypedCharacter(bytes.substr(1)));
  if (inner.kind == KeySequence::Kind::Event) inner.event = Key::other();
  return inner;
}

KeySequence decodeEscape(std::string_view bytes, const Reading& reading) {
  if (bytes.size() < 2) return incomplete();
  const char c = bytes[1];
  if (c == '[' || c == 'O') return decodeControlSequence(bytes, reading);
  if (startsControlString(c)) return decodeControlString(bytes);
  if (c == kEscape) return decodeAfterSecondEscape(bytes, reading);
  if (byteAt(bytes, 1) >= 0x80) return decodeAltCharacter(bytes);
  return event(2, altKey(c));
}

}  // namespace

// How bytes read:
// - 32-126 and the control bytes are Character keys as they stand, except
//   127 and 8 (Backspace) -> 8 and NUL (Ctrl+Space, Ctrl+2) -> Extended 3.
// - Bytes from 0x80 are typed characters (typed_character.h).
// - Cursor, editing and function keys as xterm, tmux/screen, rxvt, st and
//   the Linux console send them, with xterm's modifier parameter (after SS3
//   too, and terminology's `CSI O m X`) and rxvt's `$` (Shift), `^` (Ctrl)
//   and `@` (Ctrl+Shift) suffixes. A combination with a PC scan code
//   (Ctrl+Left, Shift+F5, ...) becomes that code; any other (Ctrl+Up,
//   Shift+Left, ...) is Key::other(). A sequence only one family sends is
//   its key under every flavour (`CSI 25~`-`34~` are Shift+F3-F10, as rxvt
//   and the Linux console send them; st's `CSI 4h` is Ins); the flavour
//   decides where families disagree.
// - ESC + letter is Alt+letter (the letter key's scan code), ESC + 1-9, 0,
//   -, = is Alt+1 .. Alt+= (120-131), ESC + a CSI or SS3 key is that key with
//   Alt (rxvt's Meta prefix). ESC + ESC not starting such a key is an Esc
//   key by itself (two Esc presses read at once). ESC + any other byte or
//   character is Key::other() for the pair, so nothing of it is typed.
// - A sequence this decoder does not know (mouse, bracketed-paste markers,
//   other kitty keys, other replies) is dropped whole, parsed by the control
//   sequence grammar; so is one longer than kLongestKeySequence.
// - A control string the terminal sends (a late reply to a query such as
//   `ESC ] 11;rgb:0000/0000/0000 ESC \`, `ESC P 1+r ... ESC \`, an APC) is
//   dropped whole, whatever arrives in it, up to its terminator: ST
//   (`ESC \`, 0x9C) or, for OSC, BEL. It also ends at kLongestControlString
//   bytes and when its bytes stall (KeyDecoder::next); then what follows is keys.
//   `ESC P` and `ESC X` alone, stalled, are Alt+P and Alt+X.
// - Ctrl-Break: terminals have no code for it. The Pause key stands for it
//   where the terminal reports one: `CSI P` on the Linux console (st's Del
//   under every other flavour) and kitty's `CSI 57362 u` anywhere.
//   Both become Key::breakKey(). Ctrl-C is byte 3 and stays a Character key.
KeySequence readKeySequence(std::string_view bytes, const KeyFlavour& flavour,
                            bool expectingReport) {
  const Reading reading{flavour, expectingReport};
  const std::uint8_t b = byteAt(bytes, 0);
  if (b == kEscape) return decodeEscape(bytes, reading);
  if (b == 0x00) return event(1, Key::extended(kCtrl2));
  if (b == 0x7F || b == kBackspace) return event(1, Key::character(kBackspace));
  if (b < 0x80) return event(1, Key::character(b));
  return readTypedCharacter(bytes);
}

KeySequence resolveStalledSequence(std::string_view bytes) {
  if (bytes[0] != kEscape) return event(bytes.size(), Key::other());
  if (bytes.size() == 1 || bytes == "\x1b\x1b") return event(1, Key::character(kEscape));
  // Alt+O, Alt+P and Alt+X send what starts a sequence or a control
  // string; with nothing after them they are those keys. A control string
  // that stalled is dropped, and so is a focus report.
  if (bytes == "\x1bO" || bytes == "\x1bP" || bytes == "\x1bX") return event(2, altKey(bytes[1]));
  if (bytes == "\x1b[O") return dropped(3);
  if (bytes.size() > 2 && startsControlString(bytes[1])) return dropped(bytes.size());
  return event(bytes.size(), Key::other());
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

}  // namespace peltaro

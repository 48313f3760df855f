#pragma once

// The sequences terminals send for the keys without a character, as data:
// one row per sequence, so that a terminal's key is added with one row, and
// one flavour per family of terminals whose keys differ from the others'.
// The key sequence reader reads the rows; the terminal profile names the
// flavour.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace peltaro::key_table {

/// Modifier bits as xterm counts them in its parameter m = 1 + bits.
inline constexpr unsigned kShift = 1;
inline constexpr unsigned kAlt = 2;
inline constexpr unsigned kCtrl = 4;

/// The keys without a character that the sequences name. Pause stands for
/// Ctrl-Break; the keypad's centre key without NumLock sends nothing on the
/// PC, so its sequence is dropped.
enum class NamedKey {
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  F1,
  Pause,
  KeypadCentre,
};

/// A key without a character and the modifiers held with it; F1 + n - 1 is Fn.
struct Press {
  NamedKey key = NamedKey::Up;
  int function = 0;  // 1-12 when key is F1
  unsigned modifiers = 0;
};

constexpr Press named(NamedKey key, unsigned modifiers = 0) { return {key, 0, modifiers}; }
constexpr Press functionKey(int n, unsigned modifiers = 0) { return {NamedKey::F1, n, modifiers}; }

/// One sequence as a terminal sends it, and the key it stands for.
struct Row {
  std::string_view bytes;
  Press press;
};
using NamedKey::Delete, NamedKey::Down, NamedKey::End, NamedKey::Home, NamedKey::Insert,
    NamedKey::KeypadCentre, NamedKey::Left, NamedKey::PageDown, NamedKey::PageUp, NamedKey::Pause,
    NamedKey::Right, NamedKey::Up;

// Keys sent as `CSI n ~`. Each also comes with xterm's modifier parameter
// (`CSI n;m ~`) and with rxvt's suffixes in place of the `~`: `$` Shift,
// `^` Ctrl, `@` Ctrl+Shift.
inline constexpr Row kTildeKeys[] = {
    // Editing keys (1 and 4: tmux, screen, the Linux console; 7 and 8: rxvt)
    {"\x1b[1~", named(Home)},
    {"\x1b[2~", named(Insert)},
    {"\x1b[3~", named(Delete)},
    {"\x1b[4~", named(End)},
    {"\x1b[5~", named(PageUp)},
    {"\x1b[6~", named(PageDown)},
    {"\x1b[7~", named(Home)},
    {"\x1b[8~", named(End)},
    // F1-F4 (rxvt, old xterm), F5-F12
    {"\x1b[11~", functionKey(1)},
    {"\x1b[12~", functionKey(2)},
    {"\x1b[13~", functionKey(3)},
    {"\x1b[14~", functionKey(4)},
    {"\x1b[15~", functionKey(5)},
    {"\x1b[17~", functionKey(6)},
    {"\x1b[18~", functionKey(7)},
    {"\x1b[19~", functionKey(8)},
    {"\x1b[20~", functionKey(9)},
    {"\x1b[21~", functionKey(10)},
    {"\x1b[23~", functionKey(11)},
    {"\x1b[24~", functionKey(12)},
    // Shift+F3-F10, as rxvt and the Linux console send them
    {"\x1b[25~", functionKey(3, kShift)},
    {"\x1b[26~", functionKey(4, kShift)},
    {"\x1b[28~", functionKey(5, kShift)},
    {"\x1b[29~", functionKey(6, kShift)},
    {"\x1b[31~", functionKey(7, kShift)},
    {"\x1b[32~", functionKey(8, kShift)},
    {"\x1b[33~", functionKey(9, kShift)},
    {"\x1b[34~", functionKey(10, kShift)},
};

// Keys sent with a letter final by CSI and SS3. The CSI forms also come
// with xterm's modifier parameter, `CSI 1;m X`.
inline constexpr Row kLetterKeys[] = {
    // Cursor keys
    {"\x1b[A", named(Up)},
    {"\x1b[B", named(Down)},
    {"\x1b[C", named(Right)},
    {"\x1b[D", named(Left)},
    // Home and End
    {"\x1b[H", named(Home)},
    {"\x1b[F", named(End)},
    {"\x1bOH", named(Home)},
    {"\x1bOF", named(End)},
    // F1-F4
    {"\x1bOP", functionKey(1)},
    {"\x1bOQ", functionKey(2)},
    {"\x1bOR", functionKey(3)},
    {"\x1bOS", functionKey(4)},
    {"\x1b[P", functionKey(1)},
    {"\x1b[Q", functionKey(2)},
    {"\x1b[R", functionKey(3)},
    {"\x1b[S", functionKey(4)},
};

// Keys sent only as written, with no modifier forms of their own.
inline constexpr Row kPlainKeys[] = {
    // PuTTY: Ctrl+arrows after SS3. The program keeps the cursor keys in
    // normal mode, where no terminal sends SS3 for a plain arrow.
    {"\x1bOA", named(Up, kCtrl)},
    {"\x1bOB", named(Down, kCtrl)},
    {"\x1bOC", named(Right, kCtrl)},
    {"\x1bOD", named(Left, kCtrl)},
    // rxvt: Shift+arrows after CSI, Ctrl+arrows after SS3
    {"\x1b[a", named(Up, kShift)},
    {"\x1b[b", named(Down, kShift)},
    {"\x1b[c", named(Right, kShift)},
    {"\x1b[d", named(Left, kShift)},
    {"\x1bOa", named(Up, kCtrl)},
    {"\x1bOb", named(Down, kCtrl)},
    {"\x1bOc", named(Right, kCtrl)},
    {"\x1bOd", named(Left, kCtrl)},
    // The Linux console's F1-F5
    {"\x1b[[A", functionKey(1)},
    {"\x1b[[B", functionKey(2)},
    {"\x1b[[C", functionKey(3)},
    {"\x1b[[D", functionKey(4)},
    {"\x1b[[E", functionKey(5)},
};

// st's own sequences while its keypad is in numeric mode, where st sends
// them in place of the `CSI n ~` and modified forms. No other terminal sends
// them as keys, so they are st's under every terminal type; so is `CSI P`,
// its Del, except where a flavour says otherwise (Flavour::plainCsiP).
inline constexpr Row kStKeys[] = {
    {"\x1b[4h", named(Insert)},         {"\x1b[J", named(End, kCtrl)},
    {"\x1b[M", named(Delete, kCtrl)},   {"\x1b[L", named(Insert, kCtrl)},
    {"\x1b[2K", named(Delete, kShift)}, {"\x1b[4l", named(Insert, kShift)},
    {"\x1b[2J", named(Home, kShift)},   {"\x1b[K", named(End, kShift)},
};

/// One sequence that stands for a typed character.
struct CharacterRow {
  std::string_view bytes;
  std::uint8_t character;
};

// The keypad in application mode (left so by another program, or set by
// the terminal's own settings) sends SS3 and a letter for its keys.
inline constexpr CharacterRow kApplicationKeypad[] = {
    {"\x1bOM", 13},  {"\x1bOI", 9},   {"\x1bOX", '='}, {"\x1bOj", '*'}, {"\x1bOk", '+'},
    {"\x1bOl", ','}, {"\x1bOm", '-'}, {"\x1bOn", '.'}, {"\x1bOo", '/'}, {"\x1bOp", '0'},
    {"\x1bOq", '1'}, {"\x1bOr", '2'}, {"\x1bOs", '3'}, {"\x1bOt", '4'}, {"\x1bOu", '5'},
    {"\x1bOv", '6'}, {"\x1bOw", '7'}, {"\x1bOx", '8'}, {"\x1bOy", '9'},
};

/// How one family of terminals reads the sequences that terminals disagree
/// on: sequences it sends for other keys than the rest do, and what a plain
/// `CSI P` is (st's Del; the Linux console's Pause).
struct Flavour {
  std::string_view name;
  std::span<const Row> overrides;  ///< exactly these bytes, looked up before every table
  Press plainCsiP;
};

// The Linux console: its Shift+F1 and Shift+F2 are everyone else's F11 and
// F12. It sends no modified forms, so `CSI 23;5~` is still Ctrl+F11.
inline constexpr Row kLinuxConsoleOverrides[] = {
    {"\x1b[23~", functionKey(1, kShift)},
    {"\x1b[24~", functionKey(2, kShift)},
};

// Eterm's keypad with NumLock off sends application codes for 0, . and 5
// even in numeric mode: the PC's Ins, Del and a key that sends nothing.
inline constexpr Row kEtermOverrides[] = {
    {"\x1bOp", named(Insert)},
    {"\x1bOn", named(Delete)},
    {"\x1bOu", named(KeypadCentre)},
};

inline constexpr Flavour kGenericKeys = {"generic", {}, named(Delete)};
inline constexpr Flavour kLinuxConsoleKeys = {"linux", kLinuxConsoleOverrides, named(Pause)};
inline constexpr Flavour kEtermKeys = {"Eterm", kEtermOverrides, named(Delete)};

/// Every flavour, for whatever must go through them all (the fuzz target).
inline constexpr const Flavour* kFlavours[] = {&kGenericKeys, &kLinuxConsoleKeys, &kEtermKeys};

/// The character of the row whose bytes are `bytes`, if one is.
template <std::size_t N>
std::optional<std::uint8_t> findCharacter(const CharacterRow (&rows)[N], std::string_view bytes) {
  for (const CharacterRow& row : rows) {
    if (row.bytes == bytes) return row.character;
  }
  return std::nullopt;
}

/// The key of the row whose bytes are `bytes`, if one is.
constexpr std::optional<Press> find(std::span<const Row> rows, std::string_view bytes) {
  for (const Row& row : rows) {
    if (row.bytes == bytes) return row.press;
  }
  return std::nullopt;
}

}  // namespace peltaro::key_table

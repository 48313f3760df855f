#pragma once

#include <cstdint>

namespace peltaro {

/// One key press as a PC keyboard reports it.
struct Key {
  enum class Kind : std::uint8_t {
    Character,  ///< `code` is the character byte, 1-255 (Enter 13, Esc 27, Backspace 8, Tab 9).
    Extended,   ///< a key without a character; `code` is its PC scan code (Up 72, F1 59, ...).
    Break,      ///< Ctrl-Break.
    Other,      ///< a recognised key with no PC code of its own (Ctrl+Up, ...): refused or dropped.
  };
  Kind kind = Kind::Other;
  std::uint8_t code = 0;

  static constexpr Key character(std::uint8_t c) { return {Kind::Character, c}; }
  static constexpr Key extended(std::uint8_t scan) { return {Kind::Extended, scan}; }
  static constexpr Key breakKey() { return {Kind::Break, 0}; }
  static constexpr Key other() { return {Kind::Other, 0}; }

  friend bool operator==(const Key&, const Key&) = default;
};

/// PC scan codes of the keys without a character that the program acts on.
namespace scan {
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kF1 = 59;  // F1-F10: 59-68
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPageUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace scan

}  // namespace peltaro

#pragma once

#include <cstdint>
#include <string_view>

namespace peltaro {

// The control codes that printing on the PC text screen acts on; printed to
// redirected output they go out as they are, but for the line ends.
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kHome = 11;
inline constexpr std::uint8_t kFormFeed = 12;
inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kCursorRight = 28;
inline constexpr std::uint8_t kCursorLeft = 29;
inline constexpr std::uint8_t kCursorUp = 30;
inline constexpr std::uint8_t kCursorDown = 31;

// The further control characters that the line editor binds, beside some of
// those above.
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEscape = 27;
// Named by the Ctrl key that types them.
inline constexpr std::uint8_t kCtrlB = 2;
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kCtrlE = 5;
inline constexpr std::uint8_t kCtrlF = 6;
inline constexpr std::uint8_t kCtrlN = 14;
inline constexpr std::uint8_t kCtrlR = 18;
inline constexpr std::uint8_t kCtrlU = 21;

/// The line end written to redirected output, for a CR or an LF printed and
/// after each line typed.
inline constexpr std::string_view kLineEnd = "\r\n";

/// Tab stops are every 8 columns: 1, 9, 17, ...
inline constexpr int kTabWidth = 8;

}  // namespace peltaro

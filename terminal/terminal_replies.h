#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace peltaro {

/// The replies to a cursor position query found in the bytes read while
/// waiting for them.
struct TerminalReplies {
  std::optional<std::pair<int, int>> position;  ///< (row, column) of ESC[row;columnR
  bool deviceAttributesSeen = false;            ///< an ESC[?...c came: no more replies
  std::string otherBytes;                       ///< everything else, in order: keys typed meanwhile
  std::string incomplete;                       ///< a tail that may still become a reply
};

/// Separates the replies to ESC[6n ESC[c from the other bytes of `input`.
/// The last position report before the device attributes is the reply; an
/// earlier one was a key (Shift+F3 sends ESC[1;2R) and stays with the others.
TerminalReplies scanTerminalReplies(std::string_view input);

}  // namespace peltaro

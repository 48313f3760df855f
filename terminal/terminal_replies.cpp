#include <cctype>
#include <optional>
#include <string_view>

#include "terminal/terminal.h"

namespace peltaro {
namespace {

// Parses the decimal digits at `at`, moving past them; nullopt when there are
// none or the text ends within them.
std::optional<int> digitsAt(std::string_view text, std::size_t& at, bool& ended) {
  int value = 0;
  const std::size_t start = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    if (value < 100000) value = value * 10 + (text[at] - '0');
    ++at;
  }
  ended = at == text.size();
  if (at == start || ended) return std::nullopt;
  return value;
}

}  // namespace

TerminalReplies scanTerminalReplies(std::string_view input) {
  TerminalReplies replies;
  // Where the position report now taken as the reply sits among the other
  // bytes, should a later one show that it was a key.
  std::size_t positionAt = 0;
  std::string positionText;
  std::size_t i = 0;
  while (i < input.size()) {
    if (input[i] != '\x1b' || replies.deviceAttributesSeen) {
      replies.otherBytes += input[i++];
      continue;
    }
    if (i + 1 == input.size()) {
      replies.incomplete = input.substr(i);
      break;
    }
    if (input[i + 1] == '[') {
      std::size_t at = i + 2;
      bool ended = at == input.size();
      if (!ended && input[at] == '?') {
        ++at;
        while (at < input.size() &&
               (std::isdigit(static_cast<unsigned char>(input[at])) || input[at] == ';')) {
          ++at;
        }
        ended = at == input.size();
        if (!ended && input[at] == 'c') {
          replies.deviceAttributesSeen = true;
          i = at + 1;
          continue;
        }
      } else if (!ended) {
        const auto row = digitsAt(input, at, ended);
        if (row && input[at] == ';') {
          ++at;
          const auto column = digitsAt(input, at, ended);
          if (column && input[at] == 'R') {
            if (replies.position) replies.otherBytes.insert(positionAt, positionText);
            replies.position = std::pair{*row, *column};
            positionAt = replies.otherBytes.size();
            positionText = input.substr(i, at + 1 - i);
            i = at + 1;
            continue;
          }
        }
        ended = ended || at == input.size();
      }
      if (ended) {
        replies.incomplete = input.substr(i);
        break;
      }
    }
    replies.otherBytes += input[i++];
  }
  return replies;
}

}  // namespace peltaro

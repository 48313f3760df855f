#include "terminal/terminal_replies.h"

#include <cctype>

namespace peltaro {
namespace {

// What the bytes from an ESC on are, among the replies.
struct Reply {
  enum class Kind {
    NotOne,            // no reply: the ESC is a byte like the others
    MayBe,             // the input ends where a reply could still be
    DeviceAttributes,  // ESC[?...c, `length` bytes
    Position,          // ESC[row;columnR, `length` bytes
  };
  Kind kind = Kind::NotOne;
  std::size_t length = 0;
  std::pair<int, int> position{};
};

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Parses the decimal digits at `at`, moving past them; nullopt when there are
// none or the text ends within them.
std::optional<int> digitsAt(std::string_view text, std::size_t& at, bool& ended) {
  int value = 0;
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) {
    if (value < 100000) value = value * 10 + (text[at] - '0');
    ++at;
  }
  ended = at == text.size();
  if (at == start || ended) return std::nullopt;
  return value;
}

// `text` starts with ESC[?.
Reply readDeviceAttributes(std::string_view text) {
  std::size_t at = 3;
  while (at < text.size() && (isDigit(text[at]) || text[at] == ';')) ++at;
  if (at == text.size()) return {Reply::Kind::MayBe};
  if (text[at] == 'c') return {Reply::Kind::DeviceAttributes, at + 1};
  return {};
}

// `text` starts with ESC[ and goes on.
Reply readPosition(std::string_view text) {
  std::size_t at = 2;
  bool ended = false;
  const std::optional<int> row = digitsAt(text, at, ended);
  if (ended) return {Reply::Kind::MayBe};
  if (!row || text[at] != ';') return {};
  ++at;
  const std::optional<int> column = digitsAt(text, at, ended);
  if (ended) return {Reply::Kind::MayBe};
  if (!column || text[at] != 'R') return {};
  return {Reply::Kind::Position, at + 1, {*row, *column}};
}

// `text` starts with ESC.
Reply readReply(std::string_view text) {
  if (text.size() == 1) return {Reply::Kind::MayBe};
  if (text[1] != '[') return {};
  if (text.size() == 2) return {Reply::Kind::MayBe};
  if (text[2] == '?') return readDeviceAttributes(text);
  return readPosition(text);
}

}  // namespace

TerminalReplies scanTerminalReplies(std::string_view input) {
  TerminalReplies replies;
  // Where the position report now taken as the reply sits among the other
  // bytes, should a later one show that it was a key.
  std::size_t positionAt = 0;
  std::string_view positionText;
  std::size_t i = 0;
  while (i < input.size()) {
    // After the device attributes no more replies come.
    const bool mayReply = input[i] == '\x1b' && !replies.deviceAttributesSeen;
    const Reply reply = mayReply ? readReply(input.substr(i)) : Reply{};
    switch (reply.kind) {
      case Reply::Kind::NotOne:
        replies.otherBytes += input[i++];
        break;
      case Reply::Kind::MayBe:
        replies.incomplete = input.substr(i);
        return replies;
      case Reply::Kind::DeviceAttributes:
        replies.deviceAttributesSeen = true;
        i += reply.length;
        break;
      case Reply::Kind::Position:
        if (replies.position) replies.otherBytes.insert(positionAt, positionText);
        replies.position = reply.position;
        positionAt = replies.otherBytes.size();
        positionText = input.substr(i, reply.length);
        i += reply.length;
        break;
    }
  }
  return replies;
}

}  // namespace peltaro

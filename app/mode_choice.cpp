#include "app/mode_choice.h"

namespace peltaro {

std::string commandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  const auto end = tail.find('\r');
  return end == std::string::npos ? tail : tail.substr(0, end);
}

namespace {

char upperCaseByte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upperCaseByte(c);
  return result;
}

bool equalsUpperCased(std::span<const std::uint8_t> bytes, std::string_view text) {
  if (bytes.size() != text.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (upperCaseByte(static_cast<char>(bytes[i])) != text[i]) return false;
  }
  return true;
}

ProgramMode selectMode(std::string_view tail) {
  const auto end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string_view::npos) tail = tail.substr(0, end);
  // Only blanks are skipped; a tab stays part of the word.
  const auto start = tail.find_first_not_of(' ');
  const std::string_view word = start == std::string_view::npos ? "" : tail.substr(start);
  return upperCase(word) == "CONFIG" ? ProgramMode::Configure : ProgramMode::Update;
}

}  // namespace peltaro

#include "settings/text_item.h"

#include <string>

#include "platform/failure.h"

namespace peltaro {

namespace {

constexpr int kQuote = '"';

// A comma or a line end after an item belongs to it; anything else is left
// for the next item.
void takeSeparator(TextReader& reader) {
  if (reader.peek() == ',') {
    reader.advance();
  } else {
    reader.skipLineEnd();
  }
}

std::string readQuoted(TextReader& reader) {
  std::string value;
  reader.advance();  // the opening quote
  // Line ends and commas inside the quotes belong to the value.
  for (int c = reader.take(); c != TextReader::kEnd && c != kQuote; c = reader.take()) {
    if (c != 0) value += static_cast<char>(c);
  }
  reader.skipBlanks();
  takeSeparator(reader);
  return value;
}

std::string readUnquoted(TextReader& reader) {
  std::string value;
  for (int c = reader.peek(); c != TextReader::kEnd && c != ',' && c != '\r' && c != '\n';
       c = reader.peek()) {
    reader.advance();
    if (c != 0) value += static_cast<char>(c);
  }
  takeSeparator(reader);
  std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::size_t last = value.find_last_not_of(' ');
  return value.substr(first, last - first + 1);
}

}  // namespace

std::string readTextItem(TextReader& reader) {
  reader.skipBlanks();
  int first = reader.peek();
  if (first == TextReader::kEnd) {
    throw Failure(FailureKind::InputPastEnd, "readTextItem", reader.fileName(), reader.endCause());
  }
  return first == kQuote ? readQuoted(reader) : readUnquoted(reader);
}

}  // namespace peltaro

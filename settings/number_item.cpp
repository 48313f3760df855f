#include "settings/number_item.h"

#include <string>

#include "number_text/number_reading.h"
#include "platform/failure.h"

namespace peltaro {

namespace {

constexpr bool endsNumberItem(int c) {
  return c == TextReader::kEnd || c == ' ' || c == ',' || c == '\r' || c == '\n';
}

}  // namespace

float readNumberItem(TextReader& reader) {
  reader.skipBlanks();
  if (reader.peek() == TextReader::kEnd) {
    throw Failure(FailureKind::InputPastEnd, "readNumberItem", reader.fileName(),
                  reader.endCause());
  }
  std::string item;
  for (int c = reader.peek(); !endsNumberItem(c); c = reader.peek()) {
    reader.advance();
    if (c != 0) item += static_cast<char>(c);
  }
  // A blank ends the item too; what follows the blanks is consumed only when
  // it is the item's separator.
  reader.skipBlanks();
  if (reader.peek() == ',') {
    reader.advance();
  } else {
    reader.skipLineEnd();
  }
  return parseNumber(item, "readNumberItem", reader.fileName(), reader.numberCause(item)).value;
}

}  // namespace peltaro

// The settings reader over arbitrary file contents: the five items are read
// as the update run reads them, and the only way out is a Failure of the
// kinds a bad settings file may give. A text read without quotes, and not
// starting with one, reads back the same once written as the writer writes it,
// and so does one read between quotes that holds a comma.
#include <cmath>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/failure.h"
#include "settings/number_item.h"
#include "settings/settings_items.h"
#include "settings/text_item.h"
#include "settings/text_reader.h"

namespace {

using peltaro::fuzz::require;

constexpr char kQuote = '"';

bool contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// A text item never carries the bytes its reading drops or stops at.
void checkedTextItem(peltaro::TextReader& reader) {
  // readTextItem skips these blanks itself; skipping them here first only
  // lets us see whether the item is quoted.
  reader.skipBlanks();
  const bool quoted = reader.peek() == kQuote;
  const std::string item = peltaro::readTextItem(reader);
  require(!contains(item, '\0'), "a text item holds no byte 0");
  require(!contains(item, static_cast<char>(peltaro::TextReader::kEndOfFileMark)),
          "a text item stops at the end-of-file mark");
  if (quoted) {
    require(!contains(item, kQuote), "a quoted item ends at its closing quote");
    // The writer quotes a text with a comma and no quote, as this one was.
    if (contains(item, ',')) {
      require(peltaro::readBackText(item) == item, "a quoted item with a comma reads back whole");
    }
  } else {
    require(!contains(item, ',') && !contains(item, '\r') && !contains(item, '\n'),
            "an unquoted item ends at a comma or a line end");
    if (!item.empty()) {
      require(item.front() != ' ' && item.front() != '\t', "no blank or tab at an item's front");
      require(item.back() != ' ', "no blank at an item's end");
    }
    // A tab before a quote hides it from the reading, not from a second one.
    if (!item.starts_with(kQuote)) {
      require(peltaro::readBackText(item) == item, "an unquoted item reads back as it was read");
    }
  }
}

void checkedNumberItem(peltaro::TextReader& reader) {
  require(std::isfinite(peltaro::readNumberItem(reader)), "a number item is finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  peltaro::TextReader reader =
      peltaro::TextReader::overText(std::string(reinterpret_cast<const char*>(data), size));
  try {
    for (const peltaro::SettingsItem& item : peltaro::kSettingsItems) {
      if (item.text != nullptr) {
        checkedTextItem(reader);
      } else {
        checkedNumberItem(reader);
      }
    }
  } catch (const peltaro::Failure& failure) {
    const peltaro::FailureKind kind = failure.kind();
    require(kind == peltaro::FailureKind::InputPastEnd || kind == peltaro::FailureKind::Overflow ||
                kind == peltaro::FailureKind::TypeMismatch,
            "a settings text fails only as too short, too large or a wrong suffix");
  }
  return 0;
}

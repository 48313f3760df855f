#include "settings/settings_items.h"

#include <string>

#include "number_text/number_text.h"
#include "settings/number_item.h"
#include "settings/settings_file.h"
#include "settings/text_item.h"

namespace peltaro {

namespace {

constexpr char kQuote = '"';

// The reading ends a text at its first comma unless the text stands between
// quotes, and then gives it back whole. A text holding a quote of its own
// cannot be quoted, as that quote would end it; it is written as it is.
std::string textItem(const std::string& text) {
  const bool quoted = text.find(',') != std::string::npos && text.find(kQuote) == std::string::npos;
  return quoted ? kQuote + text + kQuote : text;
}

}  // namespace

std::string settingsBytes(const GuestSettings& settings) {
  std::string bytes;
  for (const SettingsItem& item : kSettingsItems) {
    bytes +=
        item.text != nullptr ? textItem(settings.*item.text) : printedItem(settings.*item.number);
    bytes += kSettingsLineEnd;
  }
  return bytes;
}

GuestSettings readSettings(TextReader& reader) {
  GuestSettings settings;
  for (const SettingsItem& item : kSettingsItems) {
    reader.nameItem(item.name);
    if (item.text != nullptr) {
      settings.*item.text = readTextItem(reader);
    } else {
      settings.*item.number = readNumberItem(reader);
    }
  }
  return settings;
}

std::string readBackText(const std::string& text) {
  TextReader reader = TextReader::overText(textItem(text) + std::string(kSettingsLineEnd));
  return readTextItem(reader);
}

float readBackNumber(float value) {
  TextReader reader = TextReader::overText(printedItem(value) + std::string(kSettingsLineEnd));
  return readNumberItem(reader);
}

}  // namespace peltaro

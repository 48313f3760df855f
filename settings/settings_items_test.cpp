#include "settings/settings_items.h"

#include <gtest/gtest.h>

#include <string>

namespace peltaro {
namespace {

// A single item reads back as the same item among the file's five does.
TEST(SettingsItemsTest, AnItemReadsBackAsTheSettingsFileGivesIt) {
  const struct {
    std::string written;
    std::string read;
  } texts[] = {
      {"", ""},
      {"  X  ", "X"},
      {"\tA B ", "A B"},
      {"\" A,B \"", " A,B "},
      // Written between quotes, a comma comes back with all around it.
      {"A,B", "A,B"},
      {" A, B ", " A, B "},
      {"O\"BRIEN, PAT", "O\"BRIEN"},
  };
  for (const auto& text : texts) {
    EXPECT_EQ(readBackText(text.written), text.read) << text.written;
  }
  const struct {
    float written;
    float read;
  } numbers[] = {
      {0, 0}, {-3, -3}, {0.5f, 0.5f}, {12345678, 12345680}, {2147483520.0f, 2147484000.0f},
  };
  for (const auto& number : numbers) {
    EXPECT_EQ(readBackNumber(number.written), number.read) << number.written;
  }
}

// Quotes go around a text only where the reading would otherwise stop at a
// comma and they do not clash with a quote of its own.
TEST(SettingsItemsTest, ATextWithACommaAndNoQuoteIsWrittenBetweenQuotes) {
  const struct {
    std::string text;
    std::string line;
  } texts[] = {
      {"DOE, JOHN", "\"DOE, JOHN\""},
      {",", "\",\""},
      {" A,B ", "\" A,B \""},
      {"GUEST USER", "GUEST USER"},
      {"", ""},
      {"O\"BRIEN", "O\"BRIEN"},
      {"O\"BRIEN, PAT", "O\"BRIEN, PAT"},
      {"\"A,B\"", "\"A,B\""},
  };
  for (const auto& text : texts) {
    const GuestSettings settings{text.text, text.text, 1, 2, text.text};
    const std::string& line = text.line;
    EXPECT_EQ(settingsBytes(settings), line + "\r\n" + line + "\r\n 1 \r\n 2 \r\n" + line + "\r\n")
        << text.text;
  }
}

TEST(SettingsItemsTest, TheFiveItemsAreWrittenAndReadInTheFilesOrder) {
  const GuestSettings settings{"C:\\HOST\\USERS.DAT", " GUEST ", -60, 100, "SECRET"};
  const std::string bytes = settingsBytes(settings);
  EXPECT_EQ(bytes, "C:\\HOST\\USERS.DAT\r\n GUEST \r\n-60 \r\n 100 \r\nSECRET\r\n");
  TextReader reader = TextReader::overText(bytes);
  EXPECT_EQ(readSettings(reader),
            (GuestSettings{"C:\\HOST\\USERS.DAT", "GUEST", -60, 100, "SECRET"}));
}

}  // namespace
}  // namespace peltaro

#include "app/guest_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_fixture.h"

namespace peltaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A real-name field given as its raw bytes: the length byte first, then the
// characters; the rest of the field keeps the record's own bytes.
struct Field {
  std::uint8_t length;
  std::string characters;
};

Field named(std::string_view name) {
  return {static_cast<std::uint8_t>(name.size()), std::string(name)};
}

Bytes recordsOf(const std::vector<Field>& fields) {
  Bytes bytes;
  int number = 2;
  for (const Field& field : fields) {
    UserRecord record = testing::makeRecord(number++, "");
    record[kRealNameOffset] = field.length;
    for (std::size_t i = 0; i < field.characters.size(); ++i) {
      record[kRealNameOffset + 1 + i] = static_cast<std::uint8_t>(field.characters[i]);
    }
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

TEST(GuestSearch, FindsTheFirstRecordWhoseUpperCasedNameIsTheConfiguredOne) {
  const std::string full(kRealNameSize - 1, 'N');  // as many characters as the field holds
  struct {
    const char* name;
    std::vector<Field> records;
    std::string configured;
    std::size_t expected;  // the number of records: none matches
  } const cases[] = {
      // Where the guest lies among the records
      {"only record", {named("GUEST")}, "GUEST", 0},
      {"last of several", {named("ALICE"), named("BOB"), named("GUEST")}, "GUEST", 2},
      {"first of two", {named("GUEST"), named("guest")}, "GUEST", 0},
      {"none", {named("ALICE"), named("BOB")}, "GUEST", 2},
      {"no records", {}, "GUEST", 0},
      // Candidates that begin like the guest and are not the guest
      {"same length and first letter", {named("GUESS"), named("Guest")}, "GUEST", 1},
      {"same first letters, longer", {named("GUESTS"), named("GUEST")}, "GUEST", 1},
      {"same first letters, shorter", {named("GUES"), named("GUEST")}, "GUEST", 1},
      {"differs in the last byte only", {named("GUESt"), named("GUEST\x80")}, "GUEST", 0},
      {"lower-case first letter", {named("gUEST")}, "GUEST", 0},
      {"characters past the length byte", {{3, "GUEST"}, {5, "GUEST"}}, "GUEST", 1},
      // The configured name is used as read: letters a-z in it match nothing
      {"configured lower case", {named("Guest"), named("guest")}, "Guest", 2},
      {"first byte no letter", {named("1st"), named("1ST")}, "1ST", 0},
      {"first byte above 127", {named("\x81x")}, "\x81X", 0},
      // The length byte counts at most the field's 36 characters
      {"length byte beyond the field", {{200, full}}, full, 0},
      {"length byte 255", {{255, full}}, full, 0},
      {"a longer name never fits", {{200, full}}, full + "N", 1},
      {"empty name matches an empty field", {named("A"), {0, "XYZ"}}, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes records = recordsOf(c.records);
    EXPECT_EQ(firstGuestIn(records, c.configured), c.expected);
  }
}

}  // namespace
}  // namespace peltaro

#include "app/guest_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "testing/program_fixture.h"
#include "userfile/record_blocks.h"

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

// A user file in memory in which another program renames records between the
// search's block reads and its reading the found record again: the records
// in `renamed` read on their own show the new name, or are cut short when
// the name is empty.
class ChangingSource final : public RecordSource {
 public:
  ChangingSource(Bytes file, std::map<std::int32_t, std::string> renamed)
      : file_(std::move(file)), renamed_(std::move(renamed)) {}

  TransferResult readRecords(std::int32_t first, std::span<std::uint8_t> buffer) override {
    const auto start = std::min(static_cast<std::size_t>(recordStart(first)), file_.size());
    const std::size_t end = std::min(start + buffer.size(), file_.size());
    std::copy(file_.begin() + static_cast<std::ptrdiff_t>(start),
              file_.begin() + static_cast<std::ptrdiff_t>(end), buffer.begin());
    return {end - start, 0};
  }

  bool readRecord(std::int32_t n, UserRecord& record) override {
    rereads.push_back(n);
    const auto start = static_cast<std::size_t>(n - 1) * kUserRecordSize;
    if (start + kUserRecordSize > file_.size()) return false;
    std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(start), kUserRecordSize,
                record.begin());
    const auto change = renamed_.find(n);
    if (change == renamed_.end()) return true;
    if (change->second.empty()) return false;
    record = testing::makeRecord(n, change->second);
    return true;
  }

  std::vector<std::int32_t> rereads;

 private:
  Bytes file_;
  std::map<std::int32_t, std::string> renamed_;
};

TEST(GuestSearch, ARecordChangedBeforeItIsReadAgainIsPassedOver) {
  constexpr std::int32_t kLastOfBlock = 1 + kRecordsPerBlock;
  constexpr std::int32_t kRecords = 1400;
  struct {
    const char* name;
    std::vector<std::int32_t> guests;
    std::map<std::int32_t, std::string> renamed;
    std::int32_t expected;  // 0: not found
    std::vector<std::int32_t> rereads;
  } const cases[] = {
      {"unchanged", {5, 6}, {}, 5, {5}},
      {"renamed, the next record is the guest", {5, 6}, {{5, "ALICE"}}, 6, {5, 6}},
      {"renamed, a guest in a later block", {5, 1000}, {{5, "ALICE"}}, 1000, {5, 1000}},
      {"renamed in the last record of a block",
       {kLastOfBlock, kLastOfBlock + 1},
       {{kLastOfBlock, "ALICE"}},
       kLastOfBlock + 1,
       {kLastOfBlock, kLastOfBlock + 1}},
      {"renamed, no other guest", {5}, {{5, "ALICE"}}, 0, {5}},
      {"still a guest in other letters", {5, 6}, {{5, "guest"}}, 5, {5}},
      {"cut short by the time it is read again", {5, 6}, {{5, ""}}, 0, {5}},
      {"only in record 1", {1}, {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file;
    for (std::int32_t number = 1; number <= kRecords; ++number) {
      const bool guest = std::find(c.guests.begin(), c.guests.end(), number) != c.guests.end();
      const UserRecord record = testing::makeRecord(number, guest ? "Guest" : "MEMBER");
      file.insert(file.end(), record.begin(), record.end());
    }
    ChangingSource source(file, c.renamed);
    UserRecord record{};
    const std::int32_t found = findGuest(source, "GUEST", record);
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(source.rereads, c.rereads);
    if (found != 0) {
      EXPECT_EQ(firstGuestIn(record, "GUEST"), 0U);
    }
  }
}

}  // namespace
}  // namespace peltaro

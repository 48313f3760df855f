/*
 * Checks the generated sample records byte by byte, then how they are written to disk. The record
 * test works on the records in memory, while the file tests each run in a temporary directory of
 * their own. bytesOf joins the records without separators, so that a written file can be compared
 * with them in one step.
 */
#include "tools/sample/sample_user_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "platform/failure.h"
#include "tests/harness/temp_dir.h"
#include "userfile/length_prefixed_string.h"

namespace peltaro {
namespace {

using harness::readFile;
using harness::TempDir;
using harness::writeFile;

std::string bytesOf(const std::vector<UserRecord>& records) {
  std::string bytes;
  for (const UserRecord& record : records) bytes.append(record.begin(), record.end());
  return bytes;
}

TEST(SampleRecords, OneGuestPastRecordOneAndAVisibleFillEverywhereElse) {
  const std::vector<UserRecord> records = sampleRecords();
  // With too few records the loop would never expect a guest and would pass without one.
  ASSERT_GE(records.size(), static_cast<std::size_t>(kSampleGuestRecord));
  std::set<std::uint8_t> fills;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto number = static_cast<std::int32_t>(i + 1);
    SCOPED_TRACE("record " + std::to_string(number));
    const UserRecord& record = records[i];
    std::string name = decode(recordField(record, kRealNameOffset, kRealNameSize));
    // toupper is undefined for negative values, which a plain char above 0x7F may have, hence the
    // cast to unsigned char first.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The update run finds the guest by the upper-cased name, from record 2 on.
    EXPECT_EQ(name == "GUEST", number == kSampleGuestRecord) << name;

    const std::uint8_t fill = sampleFillByte(number);
    EXPECT_TRUE(fill > 0x20 && fill < 0x7F) << int{fill};
    EXPECT_TRUE(fills.insert(fill).second) << "fill shared with an earlier record";
    for (std::size_t offset = 0; offset < record.size(); ++offset) {
      if (offset >= kRealNameOffset && offset < kRealNameOffset + kRealNameSize) continue;
      // The assertion ends the test at the first wrong byte, instead of reporting a failure for
      // each byte of the record.
      ASSERT_EQ(record[offset], fill) << "offset " << offset;
    }
  }
}

TEST(MakeSample, WritesTheRecordsIntoANewDirectoryAndNeverReplacesAFile) {
  TempDir dir;
  // Neither level exists yet, so makeSample has to create both.
  const auto sample = dir / "host" / "data";
  EXPECT_EQ(makeSample(sample), MakeOutcome::Written);
  EXPECT_EQ(readFile(sample / "USERS.DAT"), bytesOf(sampleRecords()));

  writeFile(sample / "USERS.DAT", "a host's own records");
  EXPECT_EQ(makeSample(sample), MakeOutcome::AlreadyThere);
  EXPECT_EQ(readFile(sample / "USERS.DAT"), "a host's own records");
}

TEST(MakeSample, ADirectoryThatIsAFileIsAFailure) {
  TempDir dir;
  writeFile(dir / "plain", "");
  try {
    makeSample(dir / "plain");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::CannotCreate);
    EXPECT_EQ(failure.file(), (dir / "plain").string());
  }
}

}  // namespace
}  // namespace peltaro

/*
 * Checks a record report from both ends: the text made from one record in memory, and the reading
 * of a user file record by record. The text is compared whole, so column widths and line order
 * count as much as the values. The reader's tests work on a temporary directory and look at the
 * disk again afterwards, since showing a file must leave it alone.
 */
#include "tools/sample/record_report.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/harness/temp_dir.h"
#include "userfile/length_prefixed_string.h"

namespace peltaro {
namespace {

TEST(DescribeRecord, ShowsEveryTouchedFieldInOffsetOrderWithItsStoredBytes) {
  UserRecord record;
  // Two fill bytes read as 0x4343, or 17219, so a field not set below still has a known value that
  // is not zero.
  record.fill('C');
  // A quote, a backslash and a control byte in the name must not reach the
  // terminal as they are.
  encode(std::string("O\"B\\\x01"), recordField(record, kRealNameOffset, kRealNameSize));
  // The password keeps the fill: its length byte of 67 reads as the field's
  // 20 characters.
  putInt16(record, kTimeLeftOffset, -5);
  // This is 0x7FFFFF80, the largest single-precision number below 2^31; stored low byte first it
  // is 80 FF FF 7F.
  putInt32(record, kCreditsOffset, 2147483520);
  putUint16(record, 427, 1);
  // One byte wide: read as two, it would take in the fill after it and show 0x4300, or 17152.
  record[446] = 0;

  // The byte range counts from 0 and includes its last byte: with 1567 bytes a record, record 3
  // runs from 2 * 1567 = 3134 to 3 * 1567 - 1 = 4700.
  EXPECT_EQ(describeRecord(record, 3),
            "Record 3 (file bytes 3134-4700)\n"
            "offset  field                     value                     stored\n"
            "    37  real name                 \"O\\x22B\\x5C\\x01\"          length 5\n"
            "    74  password                  \"CCCCCCCCCCCCCCCCCCCC\"    length 67\n"
            "   417  time left                 -5                        FB FF\n"
            "   427  fixed, update sets 1      1                         01 00\n"
            "   435  fixed, update sets 0      17219                     43 43\n"
            "   437  fixed, update sets 0      17219                     43 43\n"
            "   439  fixed, update sets 0      17219                     43 43\n"
            "   441  fixed, update sets 0      17219                     43 43\n"
            "   446  fixed, update sets 0      0                         00\n"
            "  1551  credits                   2147483520                80 FF FF 7F\n"
            "  1555  fixed, update sets 0      17219                     43 43\n"
            "  1557  fixed, update sets 0      17219                     43 43\n");
}

TEST(UserFileView, WholeRecordsThenTheLengthOfAPartialOne) {
  harness::TempDir dir;
  std::string bytes(2 * kUserRecordSize + 100, 'x');
  bytes[kUserRecordSize] = 'y';  // first byte of record 2
  harness::writeFile(dir / "USERS.DAT", bytes);

  const UserFileView contents(dir / "USERS.DAT");
  ASSERT_EQ(contents.recordCount(), 2);
  EXPECT_EQ(contents.record(1)[0], 'x');
  EXPECT_EQ(contents.record(2)[0], 'y');
  EXPECT_EQ(contents.trailingBytes(), 100u);
  EXPECT_EQ(harness::readFile(dir / "USERS.DAT"), bytes);
}

TEST(UserFileView, AMissingFileIsAFailureAndIsNotCreated) {
  harness::TempDir dir;
  try {
    const UserFileView contents(dir / "USERS.DAT");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::PathNotFound);
  }
  // An open that creates what it does not find would leave an empty user file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "USERS.DAT"));
}

}  // namespace
}  // namespace peltaro

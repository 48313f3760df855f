/*
 * Checks the record accessors against literal bytes and offsets, covering the stored byte order,
 * the exact reach of the constant fields and the bounds at the record's end.
 */
#include "userfile/user_record.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/failure.h"

namespace peltaro {
namespace {

TEST(UserRecordTest, IntegersAreLittleEndianTwosComplement) {
  struct {
    const char* name;
    std::int32_t value;
    std::array<std::uint8_t, 4> bytes;
  } const cases32[] = {
      {"zero", 0, {0x00, 0x00, 0x00, 0x00}},
      {"one", 1, {0x01, 0x00, 0x00, 0x00}},
      {"mixed", 0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {"minus one", -1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"lowest", INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
      {"highest", INT32_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases32) {
    SCOPED_TRACE(c.name);
    UserRecord record{};
    putInt32(record, kCreditsOffset, c.value);
    // Compares the raw bytes as well as the round trip, since a put and a get that shared the same
    // wrong byte order would still agree with each other.
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), record.begin() + kCreditsOffset));
    EXPECT_EQ(getInt32(record, kCreditsOffset), c.value);
  }

  struct {
    const char* name;
    std::int16_t value;
    std::uint8_t low;
    std::uint8_t high;
  } const cases16[] = {
      {"sixty", 60, 0x3C, 0x00},          {"mixed", 0x1234, 0x34, 0x12},
      {"minus one", -1, 0xFF, 0xFF},      {"lowest", INT16_MIN, 0x00, 0x80},
      {"highest", INT16_MAX, 0xFF, 0x7F},
  };
  for (const auto& c : cases16) {
    SCOPED_TRACE(c.name);
    UserRecord record{};
    putInt16(record, kTimeLeftOffset, c.value);
    EXPECT_EQ(record[kTimeLeftOffset], c.low);
    EXPECT_EQ(record[kTimeLeftOffset + 1], c.high);
    EXPECT_EQ(getInt16(record, kTimeLeftOffset), c.value);
  }
}

TEST(UserRecordTest, FixedFieldsTouchOnlyTheirBytes) {
  UserRecord record;
  // The filler differs from both values the reset writes, 0x00 and 0x01, so a missed byte and a
  // stray write both show up.
  record.fill(0xAA);
  putFixedFields(record);

  UserRecord expected;
  expected.fill(0xAA);
  // 428 is the high byte of the value 1 stored at 427. 447 is absent because the field at 446 is
  // one byte wide.
  const std::size_t zeroed[] = {428, 435, 436, 437,  438,  439,  440,
                                441, 442, 446, 1555, 1556, 1557, 1558};
  expected[427] = 0x01;
  for (std::size_t offset : zeroed) {
    expected[offset] = 0x00;
  }
  for (std::size_t i = 0; i < kUserRecordSize; ++i) {
    EXPECT_EQ(record[i], expected[i]) << "offset " << i;
  }
}

TEST(UserRecordTest, AccessOutsideTheRecordIsRefused) {
  UserRecord record{};
  // Offset 1566 leaves one byte for a two-byte read, and 1564 below leaves three for a four-byte
  // write, so each misses by a single byte.
  EXPECT_THROW(getUint16(record, kUserRecordSize - 1), Failure);
  EXPECT_THROW(putUint32(record, kUserRecordSize - 3, 0), Failure);
  EXPECT_THROW(recordField(record, kUserRecordSize, 1), Failure);
  // The last four bytes, 1563 to 1566, end exactly at the record's edge and must be accepted.
  EXPECT_EQ(recordField(record, kUserRecordSize - 4, 4).size(), 4u);
}

}  // namespace
}  // namespace peltaro

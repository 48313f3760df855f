/*
 * Moves integers and byte ranges in and out of one in-memory user record. Values are assembled a
 * byte at a time, so the stored order does not depend on the machine's byte order or on alignment.
 * Each accessor reaches checkBounds before it touches the array, so a range that leaves the record
 * throws before that call changes a byte.
 */
#include "userfile/user_record.h"

#include "platform/failure.h"

namespace peltaro {

namespace {

void checkBounds(std::size_t offset, std::size_t size, const char* operation) {
  // The subtraction runs only when offset is at most 1567, so it cannot wrap, whereas offset +
  // size could. Offset 1566 with size 2 throws because 2 > 1; an empty range at 1567 passes.
  if (offset > kUserRecordSize || size > kUserRecordSize - offset) {
    throw Failure(FailureKind::Internal, operation);
  }
}

}  // namespace

std::span<std::uint8_t> recordField(UserRecord& record, std::size_t offset, std::size_t size) {
  checkBounds(offset, size, "recordField");
  // The span views the record's own storage: writes through it change the record, and it must not
  // outlive it.
  return std::span<std::uint8_t>(record).subspan(offset, size);
}

std::span<const std::uint8_t> recordField(const UserRecord& record, std::size_t offset,
                                          std::size_t size) {
  checkBounds(offset, size, "recordField");
  return std::span<const std::uint8_t>(record).subspan(offset, size);
}

std::uint16_t getUint16(const UserRecord& record, std::size_t offset) {
  checkBounds(offset, 2, "getUint16");
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

void putUint16(UserRecord& record, std::size_t offset, std::uint16_t value) {
  checkBounds(offset, 2, "putUint16");
  record[offset] = static_cast<std::uint8_t>(value);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t getUint32(const UserRecord& record, std::size_t offset) {
  checkBounds(offset, 4, "getUint32");
  std::uint32_t value = 0;
  // Goes from the highest byte down. The test precedes the decrement, so the body sees 3, 2, 1, 0
  // and the unsigned index ends the loop without a further pass.
  for (std::size_t i = 4; i-- > 0;) {
    value = (value << 8) | record[offset + i];
  }
  return value;
}

void putUint32(UserRecord& record, std::size_t offset, std::uint32_t value) {
  checkBounds(offset, 4, "putUint32");
  for (std::size_t i = 0; i < 4; ++i) {
    record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The signed forms go through the unsigned ones; the conversions between
// same-width signed and unsigned integers are modular in C++20, which is
// exactly two's complement.
std::int16_t getInt16(const UserRecord& record, std::size_t offset) {
  return static_cast<std::int16_t>(getUint16(record, offset));
}

void putInt16(UserRecord& record, std::size_t offset, std::int16_t value) {
  putUint16(record, offset, static_cast<std::uint16_t>(value));
}

std::int32_t getInt32(const UserRecord& record, std::size_t offset) {
  return static_cast<std::int32_t>(getUint32(record, offset));
}

void putInt32(UserRecord& record, std::size_t offset, std::int32_t value) {
  putUint32(record, offset, static_cast<std::uint32_t>(value));
}

void putFixedFields(UserRecord& record) {
  for (const FixedField& field : kFixedFields) {
    // A one-byte entry such as offset 446 must leave 447 alone. Any other size is written as two
    // bytes, so the table may hold only 1 or 2.
    if (field.size == 1) {
      checkBounds(field.offset, 1, "putFixedFields");
      record[field.offset] = static_cast<std::uint8_t>(field.value);
    } else {
      putUint16(record, field.offset, field.value);
    }
  }
}

}  // namespace peltaro

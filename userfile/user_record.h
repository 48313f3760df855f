#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace peltaro {

// Layout of one record of the host's user file. Records are 1567 bytes,
// packed back to back from offset 0 with no header. Only the fields below are
// read or written; every other byte belongs to the host and is carried
// through untouched. Integers are little-endian two's complement; text fields
// are length-prefixed (see length_prefixed_string.h).
inline constexpr std::size_t kUserRecordSize = 1567;

// Real name: length byte + up to 36 characters. Read to find the guest.
inline constexpr std::size_t kRealNameOffset = 37;
inline constexpr std::size_t kRealNameSize = 37;
// Password: length byte + up to 20 characters.
inline constexpr std::size_t kPasswordOffset = 74;
inline constexpr std::size_t kPasswordSize = 21;
// Time left: signed 16-bit.
inline constexpr std::size_t kTimeLeftOffset = 417;
// Credits: signed 32-bit.
inline constexpr std::size_t kCreditsOffset = 1551;

/// A field that the guest reset sets to a constant; its meaning is the host's.
struct FixedField {
  std::size_t offset;
  std::size_t size;  // 1 or 2 bytes
  std::uint16_t value;
};

/// Every constant field of the guest reset, in record order.
inline constexpr std::array<FixedField, 8> kFixedFields = {{
    {427, 2, 1},
    {435, 2, 0},
    {437, 2, 0},
    {439, 2, 0},
    {441, 2, 0},
    {446, 1, 0},
    {1555, 2, 0},
    {1557, 2, 0},
}};

/// One user record, kept as the raw bytes read from or written to the file.
using UserRecord = std::array<std::uint8_t, kUserRecordSize>;

/// The `size` bytes at `offset`; throws Failure(Internal) if they leave the record.
std::span<std::uint8_t> recordField(UserRecord& record, std::size_t offset, std::size_t size);
/// Read-only form of recordField.
std::span<const std::uint8_t> recordField(const UserRecord& record, std::size_t offset,
                                          std::size_t size);

/// The little-endian 16-bit value at `offset`.
std::uint16_t getUint16(const UserRecord& record, std::size_t offset);
/// Stores `value` little-endian at `offset`.
void putUint16(UserRecord& record, std::size_t offset, std::uint16_t value);
/// The little-endian 32-bit value at `offset`.
std::uint32_t getUint32(const UserRecord& record, std::size_t offset);
/// Stores `value` little-endian at `offset`.
void putUint32(UserRecord& record, std::size_t offset, std::uint32_t value);

/// The two's complement 16-bit value at `offset`.
std::int16_t getInt16(const UserRecord& record, std::size_t offset);
/// Stores `value` as two's complement 16-bit at `offset`.
void putInt16(UserRecord& record, std::size_t offset, std::int16_t value);
/// The two's complement 32-bit value at `offset`.
std::int32_t getInt32(const UserRecord& record, std::size_t offset);
/// Stores `value` as two's complement 32-bit at `offset`.
void putInt32(UserRecord& record, std::size_t offset, std::int32_t value);

/// Stores every field of kFixedFields with its value.
void putFixedFields(UserRecord& record);

}  // namespace peltaro

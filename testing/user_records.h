#pragma once

// Generated user records and user files, for the tests of every library that
// reads or writes them and for the runs of the built program.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "userfile/user_record.h"

namespace peltaro::testing {

/// A record whose every byte differs from its neighbours', so that any
/// change stands out, with `realName` in its name field.
inline UserRecord makeRecord(int number, std::string_view realName) {
  UserRecord record{};
  for (std::size_t i = 0; i < record.size(); ++i) {
    record[i] = static_cast<std::uint8_t>((i * 7 + number * 13) % 251 + 1);
  }
  record[kRealNameOffset] = static_cast<std::uint8_t>(realName.size());
  for (std::size_t i = 0; i < realName.size(); ++i) {
    record[kRealNameOffset + 1 + i] = static_cast<std::uint8_t>(realName[i]);
  }
  return record;
}

/// The bytes of a user file holding records named `names`, in order.
inline std::string userFileBytes(std::initializer_list<std::string_view> names) {
  std::string bytes;
  int number = 1;
  for (std::string_view name : names) {
    const UserRecord record = makeRecord(number++, name);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

}  // namespace peltaro::testing

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "userfile/record_blocks.h"
#include "userfile/user_record.h"

namespace peltaro {

/// The index of the first of the whole user records in `records` whose real
/// name, decoded and upper-cased, is exactly `name`, or the number of records
/// when none is; reads the records in place and allocates nothing.
std::size_t firstGuestIn(std::span<const std::uint8_t> records, std::string_view name);

/// The number of the first record from record 2 on whose real name is `name`
/// as firstGuestIn compares it, or 0 when no whole record is. The records are
/// read from `source` a block at a time; the one found is read again on its
/// own into `record` and must still match, else the search goes on after it.
/// Ends the program at a pending termination signal, checked once per block.
std::int32_t findGuest(RecordSource& source, std::string_view name, UserRecord& record);

}  // namespace peltaro

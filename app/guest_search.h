#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace peltaro {

/// The index of the first of the whole user records in `records` whose real
/// name, decoded and upper-cased, is exactly `name`, or the number of records
/// when none is; reads the records in place and allocates nothing.
std::size_t firstGuestIn(std::span<const std::uint8_t> records, std::string_view name);

}  // namespace peltaro

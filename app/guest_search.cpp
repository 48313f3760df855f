#include "app/guest_search.h"

#include <algorithm>

#include "app/mode_choice.h"
#include "userfile/user_record.h"

namespace peltaro {

namespace {

// The most characters the real-name field decodes to: a length byte above it
// counts only the field's bytes.
constexpr std::size_t kRealNameCapacity = kRealNameSize - 1;

std::uint8_t upperCasedByte(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

}  // namespace

std::size_t firstGuestIn(std::span<const std::uint8_t> records, std::string_view name) {
  const std::size_t count = records.size() / kUserRecordSize;
  if (name.size() > kRealNameCapacity) {
    return count;
  }
  // Most records differ from the name in their length byte or in their first
  // character, so those two are looked at in place and the whole compare is
  // left to the few that pass.
  const auto length = static_cast<std::uint8_t>(name.size());
  const auto first = static_cast<std::uint8_t>(name.empty() ? 0 : name.front());
  for (std::size_t index = 0; index < count; ++index) {
    const std::span<const std::uint8_t> field =
        records.subspan(index * kUserRecordSize + kRealNameOffset, kRealNameSize);
    if (std::min<std::size_t>(field[0], kRealNameCapacity) != length) continue;
    if (length != 0 && upperCasedByte(field[1]) != first) continue;
    if (equalsUpperCased(field.subspan(1, length), name)) return index;
  }
  return count;
}

}  // namespace peltaro

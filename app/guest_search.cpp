#include "app/guest_search.h"

#include <algorithm>

#include "app/upper_case.h"
#include "platform/termination.h"

namespace peltaro {

namespace {

// The most characters the real-name field decodes to: a length byte above it
// counts only the field's bytes.
constexpr std::size_t kRealNameCapacity = kRealNameSize - 1;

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
    if (length != 0 && upperCaseByte(field[1]) != first) continue;
    if (equalsUpperCased(field.subspan(1, length), name)) return index;
  }
  return count;
}

std::int32_t findGuest(RecordSource& source, std::string_view name, UserRecord& record) {
  RecordBlocks blocks(source);
  for (std::int32_t number = 2;;) {
    // Once per block: a pending signal waits at most one block's search.
    endIfTerminationPending();
    const std::span<const std::uint8_t> records = blocks.records(number);
    if (records.empty()) return 0;
    const std::size_t index = firstGuestIn(records, name);
    number += static_cast<std::int32_t>(index);
    if (index == records.size() / kUserRecordSize) continue;
    // Read again on its own just before its fields are set, so that a change
    // another program made to it since its block was read is not overwritten.
    if (!source.readRecord(number, record)) return 0;
    if (firstGuestIn(record, name) == 0) return number;
    ++number;
  }
}

}  // namespace peltaro

// encode and decode of length-prefixed fields of any size with any text.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/failure.h"
#include "userfile/length_prefixed_string.h"

namespace {

using peltaro::fuzz::require;

// Bytes around the field that encode must never touch.
constexpr std::size_t kGuard = 8;
constexpr std::uint8_t kGuardByte = 0xA5;
// Fields of the user record are at most 256 bytes; a few larger ones show
// that the length byte still never claims more than it can count.
constexpr std::size_t kLargestField = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  peltaro::fuzz::FuzzInput input(data, size);
  const std::size_t fieldSize = (input.byte() | input.byte() << 8) % (kLargestField + 1);
  const std::uint8_t oldFill = input.byte();
  const std::string text(input.rest());

  std::vector<std::uint8_t> bytes(fieldSize + 2 * kGuard, oldFill);
  std::fill_n(bytes.begin(), kGuard, kGuardByte);
  std::fill_n(bytes.end() - kGuard, kGuard, kGuardByte);
  const std::vector<std::uint8_t> before = bytes;
  const std::span<std::uint8_t> field(bytes.data() + kGuard, fieldSize);

  try {
    peltaro::encode(text, field);
  } catch (const peltaro::Failure& failure) {
    require(bytes == before, "a failed encode leaves the field as it was");
    require(fieldSize == 0
                ? failure.kind() == peltaro::FailureKind::Internal
                : failure.kind() == peltaro::FailureKind::Overflow &&
                      text.size() > std::min(fieldSize - 1, peltaro::kMaxFieldCharacters),
            "encode fails only on a field without a length byte or a text that does not fit");
    return 0;
  }
  require(fieldSize > 0 && field[0] <= fieldSize - 1, "the length byte stays within the field");
  require(field[0] == text.size(), "the length byte counts the text");
  require(std::all_of(field.begin() + 1 + static_cast<std::ptrdiff_t>(text.size()), field.end(),
                      [](std::uint8_t b) { return b == peltaro::kFieldFiller; }),
          "blanks fill the field after the text");
  require(std::equal(bytes.begin(), bytes.begin() + kGuard, before.begin()) &&
              std::equal(bytes.end() - kGuard, bytes.end(), before.end() - kGuard),
          "nothing outside the field is written");
  require(peltaro::decode(field) == text, "the field decodes to the text");
  return 0;
}

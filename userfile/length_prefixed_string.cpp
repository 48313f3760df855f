#include "userfile/length_prefixed_string.h"

#include <algorithm>

#include "platform/failure.h"

namespace peltaro {

std::span<const std::uint8_t> decodedBytes(std::span<const std::uint8_t> field) {
  if (field.empty()) {
    throw Failure(FailureKind::Internal, "decode");
  }
  // A length byte beyond the capacity is the host's business; it must not
  // make us read past the field.
  const std::size_t length = std::min<std::size_t>(field[0], field.size() - 1);
  return field.subspan(1, length);
}

std::string decode(std::span<const std::uint8_t> field) {
  const std::span<const std::uint8_t> text = decodedBytes(field);
  return std::string(text.begin(), text.end());
}

void encode(std::string_view text, LengthPrefixedString field) {
  if (field.empty()) {
    throw Failure(FailureKind::Internal, "encode");
  }
  // Checked before anything is written: a length byte claiming more than the
  // field holds would make the host read into the next field, and in a field
  // wider than 256 bytes a longer text would wrap the byte's count.
  if (text.size() > std::min<std::size_t>(field.size() - 1, kMaxFieldCharacters)) {
    throw Failure(FailureKind::Overflow, "encode");
  }
  field[0] = static_cast<std::uint8_t>(text.size());
  auto rest = std::transform(text.begin(), text.end(), field.begin() + 1,
                             [](char c) { return static_cast<std::uint8_t>(c); });
  std::fill(rest, field.end(), kFieldFiller);
}

}  // namespace peltaro

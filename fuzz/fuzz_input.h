#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace peltaro::fuzz {

/// Stops the run with a message when a property does not hold; libFuzzer
/// keeps the input that did it.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

/// Hands out a fuzzer's bytes front to back; past the end every read is 0 or
/// empty, so a short input is still a valid one.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return at_ >= bytes_.size(); }

  std::uint8_t byte() {
    return empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(bytes_[at_++]);
  }

  /// Up to `count` bytes.
  std::string_view bytes(std::size_t count) {
    const std::string_view taken = bytes_.substr(at_, count);
    at_ += taken.size();
    return taken;
  }

  /// Whatever is left.
  std::string_view rest() { return bytes(bytes_.size()); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace peltaro::fuzz

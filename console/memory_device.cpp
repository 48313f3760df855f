#include "console/memory_device.h"

#include <csignal>

namespace peltaro {
namespace {
// Polls without a key in a row before a scripted run counts as stuck.
constexpr int kIdleLimit = 1000;
}  // namespace

void MemoryDevice::typeText(std::string_view text) {
  for (char c : text) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
}

std::optional<std::uint8_t> MemoryDevice::readInputByte() {
  if (inputPosition_ >= input_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(input_[inputPosition_++]);
}

std::optional<Key> MemoryDevice::readKey(bool wait) {
  if (keys_.empty()) {
    if (wait) throw ConsoleStop{ConsoleStop::Reason::Signal, SIGTERM};
    return std::nullopt;
  }
  idles_ = 0;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void MemoryDevice::idle() {
  if (keys_.empty() && ++idles_ > kIdleLimit) {
    throw ConsoleStop{ConsoleStop::Reason::Signal, SIGTERM};
  }
}

}  // namespace peltaro

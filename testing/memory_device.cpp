/*
 * Plays a scripted queue of keys, pauses and signals to a console program and counts what it
 * presents. Steps are taken from the front: readKey hands out a key that is already waiting, while
 * waitForStep, shared by waiting reads and idle, lets scripted time pass. A signal step, or a
 * script that has run dry, reaches the program as a thrown TerminationRequest.
 */
#include "testing/memory_device.h"

#include <algorithm>
#include <csignal>

namespace peltaro {
namespace {
// Polls without a key in a row before a scripted run counts as stuck.
constexpr int kIdleLimit = 1000;
}  // namespace

void MemoryDevice::typeText(std::string_view text) {
  for (char c : text) pressKey(Key::character(static_cast<std::uint8_t>(c)));
}

void MemoryDevice::typeDuringPause(std::string_view text) {
  for (char c : text) {
    script_.push_back(
        {Step::Kind::KeyDuringPause, Key::character(static_cast<std::uint8_t>(c)), 0});
  }
}

std::size_t MemoryDevice::keysLeft() const {
  return static_cast<std::size_t>(
      std::count_if(script_.begin(), script_.end(), [](const Step& step) {
        return step.kind == Step::Kind::Key || step.kind == Step::Kind::KeyDuringPause;
      }));
}

std::optional<std::uint8_t> MemoryDevice::readInputByte() {
  if (inputPosition_ >= input_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(input_[inputPosition_++]);
}

std::optional<Key> MemoryDevice::waitForStep() {
  if (!script_.empty() && script_.front().kind == Step::Kind::Pause) script_.pop_front();
  if (script_.empty()) return std::nullopt;
  const Step step = script_.front();
  // Removed before the throw, so a signal ends one wait and not the next as well.
  script_.pop_front();
  if (step.kind == Step::Kind::Signal) throw TerminationRequest{step.signal};
  return step.key;
}

std::optional<Key> MemoryDevice::readKey(KeyRead read) {
  if (!script_.empty() && script_.front().kind == Step::Kind::Key) {
    idles_ = 0;
    const Key key = script_.front().key;
    script_.pop_front();
    return key;
  }
  // A pause or signal at the front stays there, so polling does not move the script past it.
  if (read == KeyRead::Poll) return std::nullopt;
  if (std::optional<Key> key = waitForStep()) return key;
  throw TerminationRequest{SIGTERM};
}

void MemoryDevice::idle() {
  if (script_.empty()) {
    // Only a waiting key taken by readKey resets the count; the 1001st idle throws.
    if (++idles_ > kIdleLimit) throw TerminationRequest{SIGTERM};
    return;
  }
  // A key that comes while the console idles is waiting for its next poll.
  if (script_.front().kind != Step::Kind::Key) {
    // Even a KeyDuringPause goes back as a plain Key, the kind a poll accepts.
    if (std::optional<Key> key = waitForStep()) script_.push_front({Step::Kind::Key, *key, 0});
  }
}

void MemoryDevice::pauseAndDiscardKeys() {
  // Stops at the first Pause or Signal, so keys scripted after it survive.
  while (!script_.empty() && (script_.front().kind == Step::Kind::Key ||
                              script_.front().kind == Step::Kind::KeyDuringPause)) {
    script_.pop_front();
  }
}

void MemoryDevice::present(const Screen& screen) {
  ++presents_;
  lastLayout_ = screen.layout();
  constexpr CellAttribute kBackground = 0x70;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const Cell& cell = screen.at(kScreenRows, column);
    // A space with attribute 0x07 counts as blank, one with 0x1E does not (0x1E & 0x70 = 0x10).
    if (cell.character != ' ' || (cell.attribute & kBackground) != 0) {
      ++presentsShowingTheLastRow_;
      return;
    }
  }
}

}  // namespace peltaro

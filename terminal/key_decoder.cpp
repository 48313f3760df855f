#include "terminal/key_decoder.h"

#include <algorithm>
#include <string>

#include "terminal/key_sequences.h"

namespace peltaro {

using Clock = std::chrono::steady_clock;

KeyDecoder::KeyDecoder(const KeyFlavour& flavour, CharacterSet characters)
    : flavour_(&flavour), characters_(characters) {}

void KeyDecoder::expectCursorReport(bool pending) { expectingReport_ = pending; }

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  // Bytes that stalled must not join with later ones into a sequence.
  if (now - lastArrival_ >= kEscapeTimeout) {
    flushStalled();
    skippingRunaway_ = false;
    skippedString_.reset();
  }
  // Typed characters are read as UTF-8, which the bytes of an 8-bit set
  // become here, one character each.
  pending_.append(typedAsUtf8(bytes, characters_));
  lastArrival_ = now;
  if (skippingRunaway_) skipRestOfRunaway();
  if (skippedString_) skipRestOfControlString();
}

std::optional<KeyEvent> KeyDecoder::take(const KeySequence& sequence) {
  if (sequence.kind == KeySequence::Kind::RunawayString) {
    // The scan goes on from where the sequence reader stopped looking.
    skippedString_.emplace(pending_[1]);
    skippedString_->follow(std::string_view(pending_).substr(2, sequence.length - 2));
  }
  pending_.erase(0, sequence.length);
  switch (sequence.kind) {
    case KeySequence::Kind::Event:
      return sequence.event;
    case KeySequence::Kind::Runaway:
      skippingRunaway_ = true;
      skipRestOfRunaway();
      break;
    case KeySequence::Kind::RunawayString:
      skipRestOfControlString();
      break;
    case KeySequence::Kind::Incomplete:
    case KeySequence::Kind::Dropped:
      break;
  }
  return std::nullopt;
}

void KeyDecoder::skipRestOfRunaway() {
  const RunawayRest rest = restOfRunaway(pending_);
  pending_.erase(0, rest.length);
  if (rest.ended) skippingRunaway_ = false;
}

void KeyDecoder::skipRestOfControlString() {
  pending_.erase(0, skippedString_->follow(pending_));
  if (skippedString_->ended()) skippedString_.reset();
}

void KeyDecoder::flushStalled() {
  while (!pending_.empty()) {
    KeySequence sequence = readKeySequence(pending_, *flavour_, expectingReport_);
    if (sequence.kind == KeySequence::Kind::Incomplete) sequence = resolveStalledSequence(pending_);
    if (std::optional<KeyEvent> event = take(sequence)) ready_.push_back(*event);
  }
}

// Timing: bytes fed together belong together. Bytes that end in an
// unfinished sequence wait up to kEscapeTimeout after they arrived; then a
// lone ESC is the Esc key, `ESC [` is Alt+[ and `ESC O` Alt+O (what those
// keys send), and a longer torn sequence or torn UTF-8 character is one
// Key::other(): not Esc, whose meaning (erase the line) a torn Ctrl+Up
// must not have.
std::optional<KeyEvent> KeyDecoder::next(Clock::time_point now) {
  if (!ready_.empty()) {
    KeyEvent event = ready_.front();
    ready_.pop_front();
    return event;
  }
  while (!pending_.empty()) {
    KeySequence sequence = readKeySequence(pending_, *flavour_, expectingReport_);
    if (sequence.kind == KeySequence::Kind::Incomplete) {
      if (now - lastArrival_ < kEscapeTimeout) return std::nullopt;
      sequence = resolveStalledSequence(pending_);
    }
    if (std::optional<KeyEvent> event = take(sequence)) return event;
  }
  return std::nullopt;
}

std::optional<Key> KeyDecoder::asKey(const CursorReport& report) const {
  const std::string bytes =
      "\x1b[" + std::to_string(report.row) + ";" + std::to_string(report.column) + "R";
  const KeySequence sequence = readKeySequence(bytes, *flavour_, false);
  const Key* key = std::get_if<Key>(&sequence.event);
  if (sequence.kind != KeySequence::Kind::Event || key == nullptr) return std::nullopt;
  return *key;
}

std::optional<std::chrono::milliseconds> KeyDecoder::timeUntilDue(Clock::time_point now) const {
  if (!ready_.empty()) return std::chrono::milliseconds{0};
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const KeySequence sequence = readKeySequence(rest, *flavour_, expectingReport_);
    if (sequence.kind == KeySequence::Kind::Incomplete) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(lastArrival_ + kEscapeTimeout - now);
      return std::max(left, std::chrono::milliseconds{0});
    }
    if (sequence.kind == KeySequence::Kind::Event) return std::chrono::milliseconds{0};
    if (sequence.kind == KeySequence::Kind::RunawayString) {
      ControlStringScan scan(rest[1]);
      scan.follow(rest.substr(2, sequence.length - 2));
      rest.remove_prefix(sequence.length);
      rest.remove_prefix(scan.follow(rest));
      continue;
    }
    rest.remove_prefix(sequence.length);
    if (sequence.kind == KeySequence::Kind::Runaway) {
      rest.remove_prefix(restOfRunaway(rest).length);
    }
  }
  return std::nullopt;
}

}  // namespace peltaro

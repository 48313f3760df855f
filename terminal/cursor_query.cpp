#include "terminal/cursor_query.h"

#include <variant>

namespace peltaro {

CursorQueryAnswers::CursorQueryAnswers(KeyDecoder& decoder) : decoder_(decoder) {
  decoder_.expectCursorReport(true);
}

void CursorQueryAnswers::takeFrom(std::chrono::steady_clock::time_point now) {
  while (!ended_) {
    const std::optional<KeyEvent> event = decoder_.next(now);
    if (!event) return;
    take(*event);
  }
}

void CursorQueryAnswers::take(const KeyEvent& event) {
  if (const Key* key = std::get_if<Key>(&event)) {
    keys_.push_back(*key);
  } else if (const CursorReport* report = std::get_if<CursorReport>(&event)) {
    // A later report shows that the one before was a key, typed among the others.
    if (report_) {
      if (const std::optional<Key> key = decoder_.asKey(*report_)) {
        keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(keysBeforeReport_), *key);
      }
    }
    report_ = *report;
    keysBeforeReport_ = keys_.size();
  } else {
    // What follows the device attributes is keys again.
    ended_ = true;
    decoder_.expectCursorReport(false);
  }
}

std::optional<std::pair<int, int>> CursorQueryAnswers::finish() {
  decoder_.expectCursorReport(!report_ && !ended_);
  if (!report_) return std::nullopt;
  return std::pair{report_->row, report_->column};
}

}  // namespace peltaro

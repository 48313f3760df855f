#include "console/line_editor.h"

#include <algorithm>
#include <utility>

#include "console/control_codes.h"
#include "platform/failure.h"

namespace peltaro {

enum class EditAction : std::uint8_t {
  Type,
  Accept,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Erase,
  ToggleInsert,
  Tab,
  Nothing,
  Break,
  Refuse,
};

namespace {

// SwitchOff takes effect before the action runs, so Right at the end types its blank in overwrite
// mode. ToggleInsert must be bound with Keep: switched off first, the toggle could only ever turn
// insert mode on.
enum class InsertRule { Keep, SwitchOff };

struct Binding {
  EditAction action;
  InsertRule insert;
};

constexpr Binding keep(EditAction action) { return {action, InsertRule::Keep}; }
constexpr Binding off(EditAction action) { return {action, InsertRule::SwitchOff}; }

// Each editing key has a control character that does the same, so both
// halves of the key table meet here.
Binding bindingOfCharacter(std::uint8_t code) {
  switch (code) {
    case kCtrlB:
      return off(EditAction::WordLeft);
    case kCtrlC:
      return off(EditAction::Break);
    case kCtrlE:
      return off(EditAction::DeleteToEnd);
    case kCtrlF:
      return off(EditAction::WordRight);
    case kBackspace:
      return keep(EditAction::Backspace);
    case kTab:
      return keep(EditAction::Tab);
    case kLineFeed:
      return off(EditAction::Nothing);
    case kHome:
      return off(EditAction::Home);
    case kCarriageReturn:
      return off(EditAction::Accept);
    case kCtrlN:
      return off(EditAction::End);
    case kCtrlR:
      return keep(EditAction::ToggleInsert);
    case kCtrlU:
    case kEscape:
      return off(EditAction::Erase);
    case kCursorRight:
      return off(EditAction::Right);
    case kCursorLeft:
      return off(EditAction::Left);
    default:
      return keep(LineEditor::isTypedCharacter(code) ? EditAction::Type : EditAction::Refuse);
  }
}

Binding bindingOfExtended(std::uint8_t scanCode) {
  switch (scanCode) {
    case scan::kDelete:
      return keep(EditAction::Delete);
    case scan::kLeft:
      return off(EditAction::Left);
    case scan::kRight:
      return off(EditAction::Right);
    case scan::kHome:
      return off(EditAction::Home);
    case scan::kEnd:
      return off(EditAction::End);
    case scan::kCtrlLeft:
      return off(EditAction::WordLeft);
    case scan::kCtrlRight:
      return off(EditAction::WordRight);
    case scan::kCtrlEnd:
      return off(EditAction::DeleteToEnd);
    case scan::kInsert:
      return keep(EditAction::ToggleInsert);
    case scan::kF11:
    case scan::kF12:
      return keep(EditAction::Nothing);
    default:
      break;
  }
  constexpr std::uint8_t kF10 = scan::kF1 + 9;
  const bool plainFunctionKey = scanCode >= scan::kF1 && scanCode <= kF10;
  return keep(plainFunctionKey ? EditAction::Nothing : EditAction::Refuse);
}

Binding bindingOf(Key key) {
  switch (key.kind) {
    case Key::Kind::Character:
      return bindingOfCharacter(key.code);
    case Key::Kind::Extended:
      return bindingOfExtended(key.code);
    case Key::Kind::Break:
      return keep(EditAction::Break);
    case Key::Kind::Other:
      break;
  }
  return keep(EditAction::Refuse);
}

}  // namespace

bool LineEditor::isTypedCharacter(std::uint8_t byte) {
  switch (byte) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      return true;
    default:
      return byte >= 32;
  }
}

// Fixed ASCII ranges keep the answer independent of the locale: the underscore and all bytes from
// 128 up separate words.
bool LineEditor::isWordCharacter(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

EditResult LineEditor::press(Key key) {
  const Binding binding = bindingOf(key);
  if (binding.action == EditAction::Refuse) return EditResult::Refused;
  // The key acts on a copy, which is kept unless the key is refused: one
  // refused at the length limit must not have switched insert mode off.
  LineEditor edited = *this;
  if (binding.insert == InsertRule::SwitchOff) edited.insertMode_ = false;
  const EditResult result = edited.apply(binding.action, key.code);
  if (result == EditResult::Refused) return result;
  const bool same = edited == *this;
  *this = std::move(edited);
  if (result != EditResult::Changed) return result;
  return same ? EditResult::Unchanged : EditResult::Changed;
}

EditResult LineEditor::apply(EditAction action, std::uint8_t code) {
  switch (action) {
    case EditAction::Type: {
      const char character = static_cast<char>(code);
      return insertOrOverwrite(std::string_view(&character, 1));
    }
    case EditAction::Accept:
      return EditResult::Accepted;
    case EditAction::Break:
      position_ = line_.size();
      return EditResult::Break;
    case EditAction::Backspace:
      if (position_ > 0) {
        --position_;
        line_.erase(position_, 1);
      } else if (!line_.empty()) {
        line_.erase(0, 1);
      }
      break;
    case EditAction::Delete:
      if (position_ < line_.size()) line_.erase(position_, 1);
      break;
    case EditAction::Left:
      if (position_ > 0) --position_;
      break;
    case EditAction::Right:
      if (position_ == line_.size()) return insertOrOverwrite(" ");
      ++position_;
      break;
    case EditAction::Home:
      position_ = 0;
      break;
    case EditAction::End:
      position_ = line_.size();
      break;
    case EditAction::WordLeft:
      position_ = startOfWordBefore();
      break;
    case EditAction::WordRight:
      position_ = startOfNextWord();
      break;
    case EditAction::DeleteToEnd:
      line_.erase(position_);
      break;
    case EditAction::Erase:
      line_.clear();
      position_ = 0;
      break;
    case EditAction::ToggleInsert:
      insertMode_ = !insertMode_;
      break;
    case EditAction::Tab: {
      constexpr auto kTabStop = static_cast<std::size_t>(kTabWidth);
      return insertOrOverwrite(std::string(kTabStop - position_ % kTabStop, ' '));
    }
    case EditAction::Nothing:
    case EditAction::Refuse:
      break;
  }
  return EditResult::Changed;
}

// The whole group is checked before any of it is entered, so a throw leaves the state as it was.
EditResult LineEditor::type(std::string_view group) {
  for (char character : group) {
    if (!isTypedCharacter(static_cast<std::uint8_t>(character))) {
      throw Failure(FailureKind::Internal, "type");
    }
  }
  return insertOrOverwrite(group);
}

EditResult LineEditor::insertOrOverwrite(std::string_view characters) {
  if (characters.empty()) return EditResult::Unchanged;
  // In overwrite mode only the characters that run past the end lengthen
  // the line, so replacing at full length is still allowed.
  const std::size_t newLength = insertMode_ ? line_.size() + characters.size()
                                            : std::max(line_.size(), position_ + characters.size());
  // Overwriting 2 characters at position 254 of a 255-byte line would need 256, so neither is
  // entered.
  if (newLength > kMaxLength) return EditResult::Refused;
  if (insertMode_) {
    line_.insert(position_, characters);
  } else {
    // replace cuts the count at the end of the line: "XY" over "abc" at position 2 gives "abXY".
    line_.replace(position_, characters.size(), characters);
  }
  position_ += characters.size();
  return EditResult::Changed;
}

// Skips separators to the left, then the word itself. In "one, two3!" position 10 goes to 9, then
// to 5; with no word before, it ends at 0.
std::size_t LineEditor::startOfWordBefore() const {
  std::size_t at = position_;
  while (at > 0 && !isWordCharacter(static_cast<std::uint8_t>(line_[at - 1]))) --at;
  while (at > 0 && isWordCharacter(static_cast<std::uint8_t>(line_[at - 1]))) --at;
  return at;
}

// Leaves the current word, then the separators after it. In "one, two3!" position 0 goes to 3,
// then 5; from the last word it ends at the line's length.
std::size_t LineEditor::startOfNextWord() const {
  std::size_t at = position_;
  while (at < line_.size() && isWordCharacter(static_cast<std::uint8_t>(line_[at]))) ++at;
  while (at < line_.size() && !isWordCharacter(static_cast<std::uint8_t>(line_[at]))) ++at;
  return at;
}

}  // namespace peltaro

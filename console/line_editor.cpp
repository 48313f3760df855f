/*
 * Turns one key at a time into a change of the line, the edit position and the insert flag. A key
 * is first looked up as a Binding, then press applies its insert rule, runs its action and
 * compares the state before and after to pick the result. Typed characters, groups, Tab and Right
 * at the end all go through insertOrOverwrite, which is where the line grows and the length limit
 * is kept. The edit position stays between 0 and the line's length, and the erase, insert and
 * replace calls depend on that.
 */
#include "console/line_editor.h"

#include <algorithm>

#include "platform/failure.h"

namespace peltaro {

namespace {

enum class Action {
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

// SwitchOff takes effect before the action runs, so Right at the end types its blank in overwrite
// mode. ToggleInsert must be bound with Keep: switched off first, the toggle could only ever turn
// insert mode on.
enum class InsertRule { Keep, SwitchOff };

struct Binding {
  Action action;
  InsertRule insert;
};

constexpr Binding keep(Action action) { return {action, InsertRule::Keep}; }
constexpr Binding off(Action action) { return {action, InsertRule::SwitchOff}; }

// Each editing key has a control character that does the same, so both
// halves of the key table meet here.
Binding bindingOfCharacter(std::uint8_t code) {
  switch (code) {
    case 2:
      return off(Action::WordLeft);
    case 3:
      return off(Action::Break);
    case 5:
      return off(Action::DeleteToEnd);
    case 6:
      return off(Action::WordRight);
    case 8:
      return keep(Action::Backspace);
    case 9:
      return keep(Action::Tab);
    // The insert rule is the whole effect here, so the result is Changed in insert mode and
    // Unchanged in overwrite mode.
    case 10:
      return off(Action::Nothing);
    case 11:
      return off(Action::Home);
    case 13:
      return off(Action::Accept);
    case 14:
      return off(Action::End);
    case 18:
      return keep(Action::ToggleInsert);
    case 21:
    case 27:
      return off(Action::Erase);
    case 28:
      return off(Action::Right);
    case 29:
      return off(Action::Left);
    // Of the codes below 32, this refuses 0, 7, 12, 20, 30 and 31; the others are bound above or
    // type themselves.
    default:
      return keep(LineEditor::isTypedCharacter(code) ? Action::Type : Action::Refuse);
  }
}

Binding bindingOfExtended(std::uint8_t scanCode) {
  switch (scanCode) {
    case scan::kDelete:
      return keep(Action::Delete);
    case scan::kLeft:
      return off(Action::Left);
    case scan::kRight:
      return off(Action::Right);
    case scan::kHome:
      return off(Action::Home);
    case scan::kEnd:
      return off(Action::End);
    case scan::kCtrlLeft:
      return off(Action::WordLeft);
    case scan::kCtrlRight:
      return off(Action::WordRight);
    case scan::kCtrlEnd:
      return off(Action::DeleteToEnd);
    case scan::kInsert:
      return keep(Action::ToggleInsert);
    case scan::kF11:
    case scan::kF12:
      return keep(Action::Nothing);
    default:
      break;
  }
  // F1 to F10 have consecutive scan codes, so a range test covers them; F11 and F12 lie elsewhere
  // and have their own cases.
  constexpr std::uint8_t kF10 = scan::kF1 + 9;
  const bool plainFunctionKey = scanCode >= scan::kF1 && scanCode <= kF10;
  return keep(plainFunctionKey ? Action::Nothing : Action::Refuse);
}

Binding bindingOf(Key key) {
  switch (key.kind) {
    case Key::Kind::Character:
      return bindingOfCharacter(key.code);
    case Key::Kind::Extended:
      return bindingOfExtended(key.code);
    // The break key keeps insert mode, while character 3 switches it off.
    case Key::Kind::Break:
      return keep(Action::Break);
    case Key::Kind::Other:
      break;
  }
  return keep(Action::Refuse);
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
  Binding binding = bindingOf(key);
  if (binding.action == Action::Refuse) return EditResult::Refused;

  // A key that would be refused at the length limit must not have switched
  // insert mode off, so the state is kept to put back.
  const std::string lineBefore = line_;
  const std::size_t positionBefore = position_;
  const bool insertBefore = insertMode_;
  if (binding.insert == InsertRule::SwitchOff) insertMode_ = false;

  EditResult result = EditResult::Changed;
  switch (binding.action) {
    case Action::Type: {
      const char character = static_cast<char>(key.code);
      result = insertOrOverwrite(std::string_view(&character, 1));
      break;
    }
    // Returns ahead of the comparison below, with the edit position left where it was.
    case Action::Accept:
      return EditResult::Accepted;
    case Action::Break:
      position_ = line_.size();
      return EditResult::Break;
    // At position 0 this deletes like Del: "abc" becomes "bc".
    case Action::Backspace:
      if (position_ > 0) {
        --position_;
        line_.erase(position_, 1);
      } else if (!line_.empty()) {
        line_.erase(0, 1);
      }
      break;
    case Action::Delete:
      if (position_ < line_.size()) line_.erase(position_, 1);
      break;
    case Action::Left:
      if (position_ > 0) --position_;
      break;
    case Action::Right:
      if (position_ < line_.size()) {
        ++position_;
      } else {
        result = insertOrOverwrite(" ");
      }
      break;
    case Action::Home:
      position_ = 0;
      break;
    case Action::End:
      position_ = line_.size();
      break;
    case Action::WordLeft:
      position_ = startOfWordBefore();
      break;
    case Action::WordRight:
      position_ = startOfNextWord();
      break;
    // With the position at the end this erases nothing, since erase accepts an index equal to the
    // length.
    case Action::DeleteToEnd:
      line_.erase(position_);
      break;
    case Action::Erase:
      line_.clear();
      position_ = 0;
      break;
    case Action::ToggleInsert:
      insertMode_ = !insertMode_;
      break;
    case Action::Tab: {
      // Ranges from 1 to 8, never 0: position 3 gives 5 blanks, position 8 gives 8.
      const std::size_t blanks = kTabWidth - position_ % kTabWidth;
      result = insertOrOverwrite(std::string(blanks, ' '));
      break;
    }
    case Action::Nothing:
    case Action::Refuse:
      break;
  }

  // Only the flag needs restoring, because insertOrOverwrite refuses before it touches the line or
  // the position.
  if (result == EditResult::Refused) {
    insertMode_ = insertBefore;
    return result;
  }
  const bool same =
      line_ == lineBefore && position_ == positionBefore && insertMode_ == insertBefore;
  return same ? EditResult::Unchanged : EditResult::Changed;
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

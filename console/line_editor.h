#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/key.h"

namespace peltaro {

/// What a key does to the line; line_editor.cpp binds the keys to them.
enum class EditAction : std::uint8_t;

/// What one key (or one group of typed characters) did to the line being edited.
enum class EditResult {
  Changed,    ///< the line, the edit position or the insert flag changed.
  Unchanged,  ///< the key was taken but had nothing to do (Left at 0, F1, ...).
  Refused,    ///< the bell sounds; nothing changed.
  Accepted,   ///< Enter: the line is complete.
  Break,      ///< Ctrl-C or Ctrl-Break: the edit position is at the end of the line.
};

/// The state of one line being typed: the line, the edit position within it
/// and the insert flag, changed only by keys. It knows nothing of the screen;
/// whoever owns it draws the line and sounds the bell.
class LineEditor {
 public:
  /// The longest line the editor holds.
  static constexpr std::size_t kMaxLength = 255;
  /// The most waiting characters a caller should hand to `type` at once.
  static constexpr std::size_t kMaxGroup = 16;
  /// True for the bytes that enter the line as themselves: 32-255 and the
  /// control codes 1, 4, 15, 16, 17, 19, 22, 23, 24, 25 and 26.
  static bool isTypedCharacter(std::uint8_t byte);

  /// True for the bytes that make up words for Ctrl+Left and Ctrl+Right: A-Z, a-z, 0-9.
  static bool isWordCharacter(std::uint8_t byte);

  /// Acts on one key; Refused leaves the state exactly as it was.
  EditResult press(Key key);

  /// Types characters that were already waiting, all or none of them: Refused
  /// when the line would pass `kMaxLength`. Every byte must be a typed
  /// character, else throws Failure(Internal).
  EditResult type(std::string_view group);

  /// The line as typed so far: 0 to `kMaxLength` bytes, never the byte 0.
  const std::string& line() const { return line_; }
  /// The edit position, 0 to `line().size()`.
  std::size_t position() const { return position_; }
  /// True in insert mode, false in overwrite mode (the starting mode).
  bool insertMode() const { return insertMode_; }

 private:
  bool operator==(const LineEditor&) const = default;
  // Acts on the line alone; Tab types blanks up to the next tab stop of
  // the edit position.
  EditResult apply(EditAction action, std::uint8_t code);
  EditResult insertOrOverwrite(std::string_view characters);
  std::size_t startOfWordBefore() const;
  std::size_t startOfNextWord() const;

  std::string line_;
  std::size_t position_ = 0;
  bool insertMode_ = false;
};

}  // namespace peltaro

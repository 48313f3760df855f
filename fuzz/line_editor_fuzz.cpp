// The line editor fed random keys and groups of typed characters.
#include <algorithm>
#include <cstdint>
#include <string>

#include "console/key.h"
#include "console/line_editor.h"
#include "fuzz/fuzz_input.h"

namespace {

using peltaro::EditResult;
using peltaro::Key;
using peltaro::LineEditor;
using peltaro::fuzz::require;

// A copy of what can be observed of the editor, taken before an edit so that the state afterwards
// can be compared with it.
struct State {
  std::string line;
  std::size_t position;
  bool insertMode;
  friend bool operator==(const State&, const State&) = default;
};

State stateOf(const LineEditor& editor) {
  return {editor.line(), editor.position(), editor.insertMode()};
}

// Holds after every key or group, refused ones included. The position may equal the line's length,
// which is the place for appending.
void checkInvariants(const LineEditor& editor) {
  require(editor.line().size() <= LineEditor::kMaxLength, "the line holds at most 255 bytes");
  require(editor.line().find('\0') == std::string::npos, "the line never holds byte 0");
  require(editor.position() <= editor.line().size(), "the position lies within the line");
}

// The code goes in unfiltered, so zero and control bytes reach the editor as character keys too.
Key keyOf(std::uint8_t kind, std::uint8_t code) {
  switch (kind % 4) {
    case 0:
      return Key::character(code);
    case 1:
      return Key::extended(code);
    case 2:
      return Key::breakKey();
    default:
      return Key::other();
  }
}

// A group as the console gathers it: only typed characters, at most kMaxGroup.
std::string groupOf(peltaro::fuzz::FuzzInput& input) {
  const std::size_t length = input.byte() % LineEditor::kMaxGroup + 1;
  std::string group;
  // The input may end early, which makes the group shorter than `length` or even empty.
  for (std::size_t k = 0; k < length && !input.empty(); ++k) {
    const std::uint8_t byte = input.byte();
    group += static_cast<char>(LineEditor::isTypedCharacter(byte) ? byte : 'A');
  }
  return group;
}

void checkTyped(const State& before, const LineEditor& editor, const std::string& group,
                EditResult result) {
  // Inserting adds the whole group, while overwriting lengthens the line only past its old end.
  // With 250 bytes, position 100 and a group of 10, inserting needs 260 and is refused, but
  // overwriting needs only 250.
  const std::size_t needed = before.insertMode
                                 ? before.line.size() + group.size()
                                 : std::max(before.line.size(), before.position + group.size());
  if (result == EditResult::Refused) {
    require(needed > LineEditor::kMaxLength, "a group is refused only when it does not fit");
    return;
  }
  // A group cut off at the length limit would fail this comparison.
  require(editor.line().compare(before.position, group.size(), group) == 0 &&
              editor.position() == before.position + group.size(),
          "a group that fits is typed whole at the position");
}

}  // namespace

// One editor lives through the whole input, so each key acts on the state that the earlier ones
// built up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  peltaro::fuzz::FuzzInput input(data, size);
  LineEditor editor;
  while (!input.empty()) {
    const std::uint8_t kind = input.byte();
    const State before = stateOf(editor);
    EditResult result;
    if (kind >= 0xC0) {
      const std::string group = groupOf(input);
      // Happens only when the input has run out, as a group's length is at least 1.
      if (group.empty()) break;
      result = editor.type(group);
      checkTyped(before, editor, group, result);
    } else {
      // If the kind was the last byte, the code reads as 0 and the key is still pressed.
      result = editor.press(keyOf(kind, input.byte()));
    }
    checkInvariants(editor);
    if (result == EditResult::Refused) {
      require(stateOf(editor) == before, "a refused key changes nothing");
    }
    if (result == EditResult::Break) {
      require(editor.position() == editor.line().size(),
              "after a break the position is at the end");
    }
  }
  return 0;
}

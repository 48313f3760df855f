/*
 * Checks LineEditor by playing key scripts into fresh editors and comparing the line, the edit
 * position, the insert flag and the results. A script is a list of Steps that run feeds to press
 * or type, counting refusals as bells. One table covers editing sequences and the length limit;
 * the other tests pair control characters with keys, try keys that must be refused, go through all
 * 256 byte values and hand type a group it must reject. No editor is shared between cases, so rows
 * can be added or reordered freely.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/failure.h"

namespace peltaro {
namespace {

// Characters typed one key at a time.
struct Typed {
  // Each byte goes through press as a character key, so a control code in here acts as its key
  // would.
  std::string text;
};
// Characters that were waiting together, handed over as one group.
struct Group {
  // Goes to type in one call, so it is entered whole or refused whole and counts as a single
  // result.
  std::string text;
};
using Step = std::variant<Key, Typed, Group>;

// Keys made with extended carry a scan code, those made with character a byte value. The two
// number ranges overlap, so the same number means different keys: character 3 is Ctrl-C, extended
// 3 is refused.
constexpr Key kLeft = Key::extended(scan::kLeft);
constexpr Key kRight = Key::extended(scan::kRight);
constexpr Key kHome = Key::extended(scan::kHome);
constexpr Key kEnd = Key::extended(scan::kEnd);
constexpr Key kDel = Key::extended(scan::kDelete);
constexpr Key kIns = Key::extended(scan::kInsert);
constexpr Key kCtrlLeft = Key::extended(scan::kCtrlLeft);
constexpr Key kCtrlRight = Key::extended(scan::kCtrlRight);
constexpr Key kCtrlEnd = Key::extended(scan::kCtrlEnd);
constexpr Key kBackspace = Key::character(8);
constexpr Key kTab = Key::character(9);
constexpr Key kCtrlJ = Key::character(10);
constexpr Key kEnter = Key::character(13);
constexpr Key kEsc = Key::character(27);
constexpr Key kCtrlC = Key::character(3);

// Builds lines near the 255-byte limit, where the length matters and the content does not. A
// second letter, such as 'y', shows which part of the line a later step wrote.
std::string repeat(std::size_t count, char c = 'x') { return std::string(count, c); }

// Names the two states of the insert flag, so that a table row does not end in a bare true or
// false.
enum class Mode { Overwrite, Insert };
constexpr Mode kOverwrite = Mode::Overwrite;
constexpr Mode kInsert = Mode::Insert;

// The last result alone would hide a refusal followed by another key, so refusals are also counted
// over the whole script. With no steps the result stays Unchanged and the count 0.
struct Outcome {
  EditResult last = EditResult::Unchanged;
  int bells = 0;
};

// Plays the steps in order on the caller's editor, which keeps its state afterwards, so a test can
// go on pressing keys from there. Enter and Break do not stop the script: later steps still reach
// the editor. A Failure thrown by type passes through to the caller.
Outcome run(LineEditor& editor, const std::vector<Step>& steps) {
  Outcome outcome;
  auto note = [&](EditResult result) {
    outcome.last = result;
    if (result == EditResult::Refused) ++outcome.bells;
  };
  for (const Step& step : steps) {
    if (const Key* key = std::get_if<Key>(&step)) {
      note(editor.press(*key));
    } else if (const Typed* typed = std::get_if<Typed>(&step)) {
      // A plain char may be signed, so the cast gives bytes from 128 up their value of 128 to 255.
      for (char c : typed->text) note(editor.press(Key::character(static_cast<std::uint8_t>(c))));
    } else {
      // Group is the one alternative left. If Step gained a fourth type without a branch of its
      // own, std::get would throw here.
      note(editor.type(std::get<Group>(step).text));
    }
  }
  return outcome;
}

// Each row starts from an empty line in overwrite mode. Home, End and the other moves switch
// insert mode off, so a row that needs it at a new position presses Ins after moving; in "Del
// keeps insert mode" the first Ins is undone by Home and the second one counts.
TEST(LineEditorTest, KeySequences) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The line, position and mode are those expected after the last step; the steps in between are
    // not checked one by one.
    std::string line;
    std::size_t position;
    Mode mode;
    // Result of the final step only. In "Enter after the refusal" it is Accepted, and the refused
    // 256th character shows up only as one bell.
    EditResult last;
    int bells;
  };
  // The limit rows sit on both sides of 255. A group of 16 fits after 239 characters (255) but not
  // after 240 (256). Tab at position 250 needs 8 - 250 % 8 = 6 blanks, which makes 256, so it is
  // refused whole. Overwriting "yy" at position 254 of a full line also reaches 256, while "ab" at
  // position 0 leaves the length at 255 and is accepted.
  const Case cases[] = {
      // clang-format off
      // Typing and the insert flag.
      {"insert before the edit position", {Typed{"abc"}, kLeft, kLeft, kIns, Typed{"X"}},
       "aXbc", 2, kInsert, EditResult::Changed, 0},
      {"Home switches insert off, X overwrites", {Typed{"abc"}, kIns, kHome, Typed{"X"}},
       "Xbc", 1, kOverwrite, EditResult::Changed, 0},
      {"overwrite in the middle", {Typed{"abc"}, kLeft, kLeft, Typed{"X"}},
       "aXc", 2, kOverwrite, EditResult::Changed, 0},
      {"control codes enter the line", {Typed{"\x01\x04\x0F\x1A"}},
       "\x01\x04\x0F\x1A", 4, kOverwrite, EditResult::Changed, 0},
      {"Ins twice is overwrite again", {kIns, kIns},
       "", 0, kOverwrite, EditResult::Changed, 0},

      // Movement.
      {"Right at the end types a blank", {Typed{"abc"}, kRight},
       "abc ", 4, kOverwrite, EditResult::Changed, 0},
      {"Right inside the line only moves", {Typed{"abc"}, kHome, kRight},
       "abc", 1, kOverwrite, EditResult::Changed, 0},
      {"Right switches insert off", {Typed{"abc"}, kHome, kIns, kRight, Typed{"X"}},
       "aXc", 2, kOverwrite, EditResult::Changed, 0},
      {"Left at 0 does nothing", {Typed{"ab"}, kHome, kLeft},
       "ab", 0, kOverwrite, EditResult::Unchanged, 0},
      {"End", {Typed{"abc"}, kHome, kIns, kEnd},
       "abc", 3, kOverwrite, EditResult::Changed, 0},
      {"Ctrl+J switches insert off and nothing else", {Typed{"ab"}, kIns, kCtrlJ},
       "ab", 2, kOverwrite, EditResult::Changed, 0},
      {"Ctrl+J in overwrite mode", {Typed{"ab"}, kCtrlJ},
       "ab", 2, kOverwrite, EditResult::Unchanged, 0},

      // Words: only letters and digits belong to them.
      {"Ctrl+Left over punctuation", {Typed{"one, two3!"}, kCtrlLeft},
       "one, two3!", 5, kOverwrite, EditResult::Changed, 0},
      {"Ctrl+Left twice", {Typed{"one, two3!"}, kCtrlLeft, kCtrlLeft},
       "one, two3!", 0, kOverwrite, EditResult::Changed, 0},
      {"Ctrl+Left from inside a word", {Typed{"ab cdef"}, kLeft, kLeft, kCtrlLeft},
       "ab cdef", 3, kOverwrite, EditResult::Changed, 0},
      {"Ctrl+Right to the next word", {Typed{"one, two3!"}, kHome, kCtrlRight},
       "one, two3!", 5, kOverwrite, EditResult::Changed, 0},
      {"Ctrl+Right from the last word", {Typed{"one, two3!"}, kHome, kCtrlRight, kCtrlRight},
       "one, two3!", 10, kOverwrite, EditResult::Changed, 0},
      {"Ctrl+Right from between words", {Typed{"a - b"}, kHome, kRight, kCtrlRight},
       "a - b", 4, kOverwrite, EditResult::Changed, 0},
      {"Ctrl+Right switches insert off", {Typed{"a b"}, kHome, kIns, kCtrlRight},
       "a b", 2, kOverwrite, EditResult::Changed, 0},

      // Deleting.
      {"Backspace deletes before the position", {Typed{"abc"}, kLeft, kBackspace},
       "ac", 1, kOverwrite, EditResult::Changed, 0},
      {"Backspace at 0 deletes at the position", {Typed{"abc"}, kHome, kBackspace},
       "bc", 0, kOverwrite, EditResult::Changed, 0},
      {"Backspace on the empty line", {kBackspace},
       "", 0, kOverwrite, EditResult::Unchanged, 0},
      {"Backspace keeps insert mode", {Typed{"abc"}, kLeft, kIns, kBackspace, Typed{"X"}},
       "aXc", 2, kInsert, EditResult::Changed, 0},
      {"Del at the position", {Typed{"abc"}, kHome, kDel},
       "bc", 0, kOverwrite, EditResult::Changed, 0},
      {"Del at the end does nothing", {Typed{"abc"}, kDel},
       "abc", 3, kOverwrite, EditResult::Unchanged, 0},
      {"Del keeps insert mode", {Typed{"abc"}, kIns, kHome, kIns, kDel},
       "bc", 0, kInsert, EditResult::Changed, 0},
      {"Ctrl+End deletes to the end", {Typed{"abcdef"}, kLeft, kLeft, kLeft, kIns, kCtrlEnd},
       "abc", 3, kOverwrite, EditResult::Changed, 0},
      {"Esc erases the line", {Typed{"abc"}, kLeft, kEsc},
       "", 0, kOverwrite, EditResult::Changed, 0},
      {"Enter after Esc gives the empty line", {Typed{"abc"}, kEsc, kEnter},
       "", 0, kOverwrite, EditResult::Accepted, 0},

      // Tab: blanks to the next multiple of 8, in the current mode.
      {"Tab from 0 types 8 blanks", {kTab},
       repeat(8, ' '), 8, kOverwrite, EditResult::Changed, 0},
      {"Tab from 3 types 5 blanks", {Typed{"abc"}, kTab},
       "abc" + repeat(5, ' '), 8, kOverwrite, EditResult::Changed, 0},
      {"Tab from 8 types 8 blanks", {Typed{"abcdefgh"}, kTab},
       "abcdefgh" + repeat(8, ' '), 16, kOverwrite, EditResult::Changed, 0},
      {"Tab overwrites", {Typed{"abcdefghij"}, kHome, kRight, kTab},
       "a" + repeat(7, ' ') + "ij", 8, kOverwrite, EditResult::Changed, 0},
      {"Tab inserts and keeps insert mode", {Typed{"abcd"}, kHome, kRight, kIns, kTab},
       "a" + repeat(7, ' ') + "bcd", 8, kInsert, EditResult::Changed, 0},

      // Keys that do nothing and are not refused.
      {"F1 keeps insert mode", {Typed{"ab"}, kIns, Key::extended(scan::kF1)},
       "ab", 2, kInsert, EditResult::Unchanged, 0},
      {"F10", {Key::extended(68)},
       "", 0, kOverwrite, EditResult::Unchanged, 0},
      {"F12", {Key::extended(scan::kF12)},
       "", 0, kOverwrite, EditResult::Unchanged, 0},

      // The length limit.
      {"256th character refused", {Typed{repeat(256)}},
       repeat(255), 255, kOverwrite, EditResult::Refused, 1},
      {"Enter after the refusal", {Typed{repeat(256)}, kEnter},
       repeat(255), 255, kOverwrite, EditResult::Accepted, 1},
      {"overwrite at full length accepted", {Typed{repeat(255)}, kHome, Typed{"ab"}},
       "ab" + repeat(253), 2, kOverwrite, EditResult::Changed, 0},
      {"insert at full length refused", {Typed{repeat(255)}, kHome, kIns, Typed{"a"}},
       repeat(255), 0, kInsert, EditResult::Refused, 1},
      {"Right at the end of a full line refused", {Typed{repeat(255)}, kIns, kRight},
       repeat(255), 255, kInsert, EditResult::Refused, 1},
      {"Tab past the limit refused as a whole", {Typed{repeat(250)}, kTab},
       repeat(250), 250, kOverwrite, EditResult::Refused, 1},
      {"Tab overwriting inside a full line", {Typed{repeat(255)}, kHome, kTab},
       repeat(8, ' ') + repeat(247), 8, kOverwrite, EditResult::Changed, 0},

      // Groups of waiting characters.
      {"group of 16 up to the limit", {Typed{repeat(239)}, Group{repeat(16, 'y')}},
       repeat(239) + repeat(16, 'y'), 255, kOverwrite, EditResult::Changed, 0},
      {"group of 16 one past the limit", {Typed{repeat(240)}, Group{repeat(16, 'y')}},
       repeat(240), 240, kOverwrite, EditResult::Refused, 1},
      {"group inserted", {Typed{"ad"}, kLeft, kIns, Group{"bc"}},
       "abcd", 3, kInsert, EditResult::Changed, 0},
      {"group overwriting at full length", {Typed{repeat(255)}, kHome, Group{repeat(16, 'y')}},
       repeat(16, 'y') + repeat(239), 16, kOverwrite, EditResult::Changed, 0},
      {"group overwriting past a full line", {Typed{repeat(255)}, kLeft, Group{"yy"}},
       repeat(255), 254, kOverwrite, EditResult::Refused, 1},
      {"empty group", {Typed{"a"}, Group{""}},
       "a", 1, kOverwrite, EditResult::Unchanged, 0},

      // Ending the line.
      {"Enter switches insert off", {Typed{"ab"}, kHome, kIns, kEnter},
       "ab", 0, kOverwrite, EditResult::Accepted, 0},
      {"Ctrl-C moves to the end", {Typed{"abc"}, kHome, kIns, kCtrlC},
       "abc", 3, kOverwrite, EditResult::Break, 0},
      {"Ctrl-Break moves to the end", {Typed{"abc"}, kLeft, kLeft, Key::breakKey()},
       "abc", 3, kOverwrite, EditResult::Break, 0},
      // clang-format on
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failed expectation, which would otherwise show only the shared line
    // below.
    SCOPED_TRACE(c.name);
    LineEditor editor;
    Outcome outcome = run(editor, c.steps);
    EXPECT_EQ(editor.line(), c.line);
    EXPECT_EQ(editor.position(), c.position);
    // Rows hold a Mode while the editor returns a bool, so the flag is converted before comparing.
    EXPECT_EQ(editor.insertMode() ? kInsert : kOverwrite, c.mode);
    EXPECT_EQ(outcome.last, c.last);
    EXPECT_EQ(outcome.bells, c.bells);
  }
}

// Each control character acts exactly as the key it stands for, including
// what it does to insert mode.
TEST(LineEditorTest, ControlCharactersMatchTheirKeys) {
  // A key and the control code that must have the same effect on an equal editor.
  struct Case {
    Key key;
    std::uint8_t control;
  };
  // Esc is itself character 27, so it is paired with 21, the other code bound to erasing. Code 3
  // appears twice, once for Ctrl-C and once for the break key.
  const Case cases[] = {
      {kEnter, 13}, {kBackspace, 8}, {kLeft, 29},     {kRight, 28},         {kHome, 11},
      {kEnd, 14},   {kCtrlLeft, 2},  {kCtrlRight, 6}, {kCtrlEnd, 5},        {kEsc, 21},
      {kIns, 18},   {kTab, 9},       {kCtrlC, 3},     {Key::breakKey(), 3},
  };
  // Insert mode on, mid-line between words, off a tab stop.
  const std::vector<Step> start = {Typed{"ab, cd.ef gh"}, kCtrlLeft, kLeft, kIns};
  // The start script ends at position 9 of 12, on the blank before "gh", with insert mode on. From
  // there the keys have visibly different effects: word left goes to 7, word right to 10, and Tab
  // inserts 7 blanks. At either end of the line several of them would do nothing, and a wrong
  // pairing could pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.control));
    LineEditor byKey;
    LineEditor byControl;
    // Both editors get the same script, so a difference found below can come only from the one key
    // pressed after it.
    run(byKey, start);
    run(byControl, start);
    EditResult keyResult = byKey.press(c.key);
    EditResult controlResult = byControl.press(Key::character(c.control));
    EXPECT_EQ(keyResult, controlResult);
    EXPECT_EQ(byKey.line(), byControl.line());
    EXPECT_EQ(byKey.position(), byControl.position());
    // Ctrl-Break is the one break key not listed as switching insert mode off.
    if (c.key.kind != Key::Kind::Break) {
      EXPECT_EQ(byKey.insertMode(), byControl.insertMode());
    }
  }
}

// A refused key must leave all three parts of the state alone, so each is checked after the key.
TEST(LineEditorTest, RefusedKeysChangeNothing) {
  // Codes 58 and 69 lie just outside the F1 to F10 range, 59 to 68, and would be taken if either
  // bound slipped by one. The characters from 0 to 31 are the six control codes that neither edit
  // nor type.
  const Key refused[] = {
      // clang-format off
      Key::extended(scan::kUp), Key::extended(scan::kDown),
      Key::extended(scan::kPageUp), Key::extended(scan::kPageDown),
      Key::extended(scan::kCtrlHome), Key::extended(scan::kCtrlPageUp),
      Key::extended(scan::kCtrlPageDown), Key::extended(scan::kShiftTab),
      Key::extended(3),    // Ctrl+2
      Key::extended(16),   // Alt+Q
      Key::extended(84),   // Shift+F1
      Key::extended(103),  // Ctrl+F10
      Key::extended(113),  // Alt+F10
      Key::extended(120),  // Alt+1
      Key::extended(140),  // Alt+F12
      Key::extended(58), Key::extended(69),  // either side of F1-F10
      Key::character(0), Key::character(7), Key::character(12), Key::character(20),
      Key::character(30), Key::character(31), Key::other(),
      // clang-format on
  };
  for (const Key& key : refused) {
    // Kind and code are both needed to tell the keys apart. The code is widened to int because a
    // std::uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << static_cast<int>(key.kind) << "/" << int{key.code});
    LineEditor editor;
    // Leaves position 3, between the blank and "c", with insert mode on. A stray move in either
    // direction, a deletion or a cleared flag would all be seen; an empty line in the starting
    // mode would hide them.
    run(editor, {Typed{"ab c"}, kLeft, kIns});
    EXPECT_EQ(editor.press(key), EditResult::Refused);
    EXPECT_EQ(editor.line(), "ab c");
    EXPECT_EQ(editor.position(), 3u);
    EXPECT_TRUE(editor.insertMode());
  }
}

// What each of the 256 bytes does when pressed at the end of a line: every
// byte from the blank on, and the control keys whose glyphs the README names
// (Ctrl-A, D, O, P, Q, S, V, W, X, Y, Z), type themselves; every other
// control code edits or is refused, and never enters the line.
TEST(LineEditorTest, EachByteTypesItselfOrEditsOrIsRefused) {
  // Letters of the control codes that type themselves. Adding '@' (64) to a code gives its letter:
  // 1 becomes 'A' and 26 becomes 'Z'. Code 0 gives '@' and 27 gives '[', and neither is in the
  // list.
  const std::string_view typedControls = "ADOPQSVWXYZ";
  // Counts in an int because a std::uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto byte = static_cast<std::uint8_t>(code);
    const bool types =
        code >= ' ' || typedControls.find(static_cast<char>(code + '@')) != std::string_view::npos;
    LineEditor editor;
    // Puts the position at the end, so a byte that types itself is appended and does not overwrite
    // anything.
    run(editor, {Typed{"ab"}});
    const EditResult result = editor.press(Key::character(byte));
    // The count constructor makes a one-byte string even for byte 0, where a C string would come
    // out empty.
    const std::string typedLine = "ab" + std::string(1, static_cast<char>(byte));
    if (types) {
      EXPECT_EQ(result, EditResult::Changed);
      EXPECT_EQ(editor.line(), typedLine);
    } else {
      // Checks only that the byte itself was not appended, because editing codes may still change
      // the line: 28 adds a blank and 9 adds 6 blanks, up to position 8.
      EXPECT_NE(editor.line(), typedLine);
    }
    // Line input gathers waiting keys into groups by this test.
    EXPECT_EQ(LineEditor::isTypedCharacter(byte), types);
  }
}

TEST(LineEditorTest, GroupWithAnEditingKeyIsAnInternalFailure) {
  // Both groups begin with characters that could be typed, so a check made while entering them
  // would leave "ab" or "a" behind. The second needs its length given, since a view built from the
  // pointer alone would stop at the zero byte and hold just "a".
  for (std::string_view group : {std::string_view("ab\rc"), std::string_view("a\0b", 3)}) {
    LineEditor editor;
    try {
      editor.type(group);
      // Reached only when type returns normally. It records the failure without leaving the test,
      // so the line is still checked below.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::Internal);
    }
    // Outside the try block, so it runs on both paths and shows that the rejected group entered
    // nothing.
    EXPECT_EQ(editor.line(), "");
  }
}

}  // namespace
}  // namespace peltaro

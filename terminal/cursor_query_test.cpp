/*
 * Checks how position reports, device attributes and typed keys are told apart when they arrive in
 * one stream. Each case runs a fresh decoder through the query, ends it with finish(), then feeds
 * one more ambiguous sequence to see which way the decoder now reads it.
 */
#include "terminal/cursor_query.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace peltaro {
namespace {

using Clock = std::chrono::steady_clock;

Key ch(std::uint8_t c) { return Key::character(c); }
Key ext(std::uint8_t scanCode) { return Key::extended(scanCode); }

TEST(CursorQueryAnswersTest, SeparatesTheAnswersFromTheKeys) {
  struct Case {
    const char* name;
    std::string_view input;
    std::optional<std::pair<int, int>> position;
    bool ended;
    std::vector<Key> keysBefore;  // typed before the answers ended
    // Read after the query, with Shift+F3's bytes (`CSI 1;2R`) fed last: a
    // key unless an answer is still owed.
    std::vector<Key> keysAfter;
  };
  const Key shiftF3 = ext(86);
  // In the Shift+F3 case the report 1;2 comes after one key. When 3;4 follows, the first is put
  // back as a key at index 1, between x and y; 9;9 stands for no key and vanishes.
  const Case cases[] = {
      {"both answers", "\x1b[5;7R\x1b[?62;22c", std::pair{5, 7}, true, {}, {shiftF3}},
      {"keys before the answers",
       "ab\x1b[A\x1bOP\x1b[12;40R\x1b[?1;2c",
       std::pair{12, 40},
       true,
       {ch('a'), ch('b'), ext(72), ext(59)},
       {shiftF3}},
      {"an earlier report is Shift+F3",
       "x\x1b[1;2Ry\x1b[3;4R\x1b[?6c",
       std::pair{3, 4},
       true,
       {ch('x'), shiftF3, ch('y')},
       {shiftF3}},
      {"an earlier report that is no key",
       "\x1b[9;9R\x1b[3;4R\x1b[?6c",
       std::pair{3, 4},
       true,
       {},
       {shiftF3}},
      {"position not answered", "\x1b[?6c", std::nullopt, true, {}, {shiftF3}},
      {"keys after the end stay keys",
       "\x1b[?c\x1b[1;2Rz",
       std::nullopt,
       true,
       {},
       {shiftF3, ch('z'), shiftF3}},
      {"a report without the end", "\x1b[5;7R", std::pair{5, 7}, false, {}, {shiftF3}},
      {"not answered in time", "x", std::nullopt, false, {ch('x')}, {}},
      {"cut off", "x\x1b[5;7", std::nullopt, false, {ch('x')}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point t0{};
    KeyDecoder decoder;
    CursorQueryAnswers answers(decoder);
    decoder.feed(c.input, t0);
    // Taking stops at the device attributes, so bytes behind them stay in the decoder and turn up
    // in the last loop.
    answers.takeFrom(t0);
    EXPECT_EQ(answers.ended(), c.ended);
    // This must come before the next feed: it settles whether a later report is read as a key or
    // as the late answer.
    EXPECT_EQ(answers.finish(), c.position);
    EXPECT_EQ(std::vector<Key>(answers.keys().begin(), answers.keys().end()), c.keysBefore);
    decoder.feed("\x1b[1;2R", t0);
    std::vector<Key> after;
    while (const auto event = decoder.next(t0 + std::chrono::seconds(1))) {
      // A late report is no Key and is passed over, which leaves keysAfter empty in the unanswered
      // cases.
      if (const Key* key = std::get_if<Key>(&*event)) after.push_back(*key);
    }
    EXPECT_EQ(after, c.keysAfter);
  }
}

}  // namespace
}  // namespace peltaro

#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peltaro {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

KeyEvent ch(std::uint8_t c) { return Key::character(c); }
KeyEvent ext(std::uint8_t scanCode) { return Key::extended(scanCode); }
KeyEvent other() { return Key::other(); }
KeyEvent brk() { return Key::breakKey(); }
KeyEvent report(int row, int column) { return CursorReport{row, column}; }
KeyEvent attributes() { return DeviceAttributes{}; }

std::string describe(const KeyEvent& event) {
  if (const auto* r = std::get_if<CursorReport>(&event)) {
    return "report " + std::to_string(r->row) + "," + std::to_string(r->column);
  }
  if (std::holds_alternative<DeviceAttributes>(event)) return "attributes";
  const Key& key = std::get<Key>(event);
  switch (key.kind) {
    case Key::Kind::Character:
      return "char " + std::to_string(key.code);
    case Key::Kind::Extended:
      return "ext " + std::to_string(key.code);
    case Key::Kind::Break:
      return "break";
    case Key::Kind::Other:
      return "other";
  }
  return "?";
}

std::vector<std::string> describe(const std::vector<KeyEvent>& events) {
  std::vector<std::string> out;
  for (const KeyEvent& e : events) out.push_back(describe(e));
  return out;
}

struct Feed {
  int atMs;
  std::string bytes;
};

std::vector<Feed> once(std::string bytes) { return {{0, std::move(bytes)}}; }

std::string show(const std::vector<Feed>& feeds) {
  std::string out;
  for (const Feed& f : feeds) {
    out += "@" + std::to_string(f.atMs) + ":";
    for (const char c : f.bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b == 0x1B) {
        out += "ESC ";
      } else if (b > 0x20 && b < 0x7F) {
        out += c;
        out += ' ';
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        out += {'\\', 'x', kHex[b >> 4], kHex[b & 15], ' '};
      }
    }
  }
  return out;
}

// `CSI 0...01~` (Home) of `length` bytes in all.
std::string longSequence(std::size_t length) {
  return "\x1b[" + std::string(length - 4, '0') + "1~";
}

enum class Setup { Generic, LinuxConsole, Eterm, CursorQuery };

// The escape wait in whole milliseconds, and the last moment before it ends.
constexpr int kWait = static_cast<int>(kEscapeTimeout.count());
constexpr int kJustBefore = kWait - 1;

// Long enough after the last byte for every stalled sequence to be due.
constexpr int kLater = -1;

struct Case {
  std::vector<Feed> feeds;
  std::vector<KeyEvent> expected;
  int lastLookMs = kLater;
  Setup setup = Setup::Generic;
};

// A caller as the console is: feed what arrived, take every event that is
// complete at that moment, and look once more at `lastLookMs`.
std::vector<std::string> run(const std::vector<Feed>& feeds, int lastLookMs, Setup setup) {
  KeyDecoder decoder(setup == Setup::LinuxConsole ? key_table::kLinuxConsoleKeys
                     : setup == Setup::Eterm      ? key_table::kEtermKeys
                                                  : key_table::kGenericKeys);
  decoder.expectCursorReport(setup == Setup::CursorQuery);
  const Clock::time_point start{};
  std::vector<std::string> out;
  const auto takeAll = [&](int ms) {
    while (std::optional<KeyEvent> e = decoder.next(start + milliseconds(ms))) {
      out.push_back(describe(*e));
    }
  };
  for (const Feed& f : feeds) {
    decoder.feed(f.bytes, start + milliseconds(f.atMs));
    takeAll(f.atMs);
  }
  takeAll(lastLookMs == kLater ? feeds.back().atMs + 1000 : lastLookMs);
  return out;
}

const std::vector<Case>& cases() {
  using G = Setup;
  static const std::vector<Case> table = {
      // Printable and control bytes
      {once("Az~ "), {ch('A'), ch('z'), ch('~'), ch(' ')}},
      {once("\r\n\t"), {ch(13), ch(10), ch(9)}},
      {once("\x7f\x08"), {ch(8), ch(8)}},
      {once("\x03\x01\x1a\x1c\x1d\x1f"), {ch(3), ch(1), ch(26), ch(28), ch(29), ch(31)}},
      {once(std::string("\0a", 2)), {ext(3), ch('a')}},

      // Cursor and editing keys
      {once("\x1b[A\x1b[B\x1b[C\x1b[D"), {ext(72), ext(80), ext(77), ext(75)}},
      // SS3 arrows are PuTTY's Ctrl+arrows: the cursor keys are kept in normal mode.
      {once("\x1bOA\x1bOB\x1bOC\x1bOD"), {other(), other(), ext(116), ext(115)}},
      {once("\x1b[H\x1b[F\x1bOH\x1bOF"), {ext(71), ext(79), ext(71), ext(79)}},
      {once("\x1b[1~\x1b[4~\x1b[7~\x1b[8~"), {ext(71), ext(79), ext(71), ext(79)}},
      {once("\x1b[2~\x1b[3~\x1b[5~\x1b[6~"), {ext(82), ext(83), ext(73), ext(81)}},
      {once("\x1b[Z"), {ext(15)}},

      // Function keys
      {once("\x1bOP\x1bOQ\x1bOR\x1bOS"), {ext(59), ext(60), ext(61), ext(62)}},
      {once("\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"),
       {ext(59), ext(60), ext(61), ext(62), ext(63)}},
      {once("\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"),
       {ext(64), ext(65), ext(66), ext(67), ext(68)}},
      {once("\x1b[23~\x1b[24~"), {ext(133), ext(134)}},
      {once("\x1b[[A\x1b[[E"), {ext(59), ext(63)}},
      {once("\x1b[Q\x1b[S"), {ext(60), ext(62)}},
      {once("\x1b[25~\x1b[29~\x1b[34~"), {ext(86), ext(89), ext(93)}},

      // Modified keys that have a PC code
      {once("\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~"),
       {ext(115), ext(116), ext(117), ext(118), ext(119), ext(132)}},
      {once("\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;2S"), {ext(84), ext(94), ext(104), ext(87)}},
      {once("\x1b[15;2~\x1b[21;5~\x1b[21;3~"), {ext(88), ext(103), ext(113)}},
      {once("\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~"),
       {ext(135), ext(136), ext(137), ext(138), ext(139), ext(140)}},
      {once("\x1b[1;2R"), {ext(86)}},
      {once("\x1b[1;1A\x1b[2;1~"), {ext(72), ext(82)}},

      // SS3 with the modifier as its parameter (konsole, qterminal), and
      // terminology's Alt+F1-F4 written after CSI
      {once("\x1bO2P\x1bO3P\x1bO5P\x1bO5S\x1bO2H"), {ext(84), ext(104), ext(94), ext(97), other()}},
      {once("\x1b[O3P\x1b[O3S\x1b[O5Q"), {ext(104), ext(107), ext(95)}},
      {once("\x1bO9P\x1bO2A\x1bO2;5P"), {other()}},

      // Modified keys without a PC code
      {once("\x1b[1;5A\x1b[1;2D\x1b[1;3H\x1b[3;5~\x1b[2;5~"),
       {other(), other(), other(), other(), other()}},
      {once("\x1b[1;6D\x1b[1;4P\x1b[1;9P\x1b[1;5Z"), {other(), other(), other(), other()}},

      // rxvt
      {once("\x1b[11^\x1b[13^\x1b[5^\x1b[6^\x1b[24$"),
       {ext(94), ext(96), ext(132), ext(118), ext(136)}},
      {once("\x1b[2$\x1b[3^\x1b[23@\x1b[a"), {other(), other(), other(), other()}},
      {once("\x1bOd\x1bOc\x1bOa"), {ext(115), ext(116), other()}},

      // st's own sequences, which no other terminal sends as keys: st's keys
      // whatever the terminal type says. `CSI P` is its Del except on the
      // Linux console.
      {once("\x1b[P\x1b[4h\x1b[J"), {ext(83), ext(82), ext(117)}},
      {once("\x1b[M\x1b[L\x1b[2K\x1b[4l\x1b[2J\x1b[K"),
       {other(), other(), other(), other(), other(), other()}},
      {once("\x1b\x1b[P"), {other()}},

      // Alt: letters, the digit row, anything else
      {once("\x1b"
            "a\x1b"
            "A\x1bq\x1bm\x1bz"),
       {ext(30), ext(30), ext(16), ext(50), ext(44)}},
      {once("\x1b"
            "1\x1b"
            "9\x1b"
            "0\x1b-\x1b="),
       {ext(120), ext(128), ext(129), ext(130), ext(131)}},
      {once("\x1b!\x1b\r\x1b\x7f"), {other(), other(), other()}},
      {once(std::string("\x1b\0", 2)), {other()}},
      {once("\x1b\xc3\xa9x"), {other(), ch('x')}},
      {once("\x1b\x1b[A\x1b\x1bOP\x1b\x1b[24~\x1b\x1b[1;5D"),
       {other(), ext(104), ext(140), other()}},

      // The Esc key
      {once("\x1b"), {ch(27)}},
      {once("\x1b\x1b"), {ch(27), ch(27)}},
      {once("\x1b\x1bx"), {ch(27), ext(45)}},
      {once("a\x1b"), {ch('a'), ch(27)}},

      // Sequences cut short by a byte outside the grammar, or stalled
      {once("\x1b[\r"), {other(), ch(13)}},
      {once("\x1b[1;\r"), {ch(13)}},
      {once("\x1bO\x03"), {ext(24), ch(3)}},
      // `CSI O` without a digit after it is a focus report, dropped.
      {once("\x1b[O"), {}},
      {once("\x1b[Ox\x1b[O\x1b[A"), {ch('x'), ext(72)}},
      {once("\x1b[O3"), {other()}},
      {once("\x1b["), {other()}},
      {once("\x1bO"), {ext(24)}},
      {once("\x1b[1;5"), {other()}},
      {once("\x1b\x1b["), {other()}},

      // Timing: a lone ESC waits exactly the timeout; the wait counts from
      // the latest byte of the sequence.
      {{{0, "\x1b"}}, {}, kJustBefore},
      {{{0, "\x1b"}}, {ch(27)}, kWait},
      {{{0, "x\x1b"}}, {ch('x')}, kJustBefore},
      {{{0, "\x1b"}, {kJustBefore, "a"}}, {ext(30)}},
      {{{0, "\x1b"}, {kWait, "a"}}, {ch(27), ch('a')}},
      {{{0, "\x1b"}, {kWait / 2, "["}, {kWait / 2 + kJustBefore, "A"}}, {ext(72)}},
      {{{0, "\x1b["}, {kWait, "A"}}, {other(), ch('A')}},
      {{{0, "\x1b[1;"}, {kJustBefore, "5"}, {2 * kJustBefore, "D"}}, {ext(115)}},
      {{{0, "\x1b[1;5"}}, {}, kJustBefore},

      // UTF-8 into code page 437
      {once("\xc3\xa9\xc3\x9f"), {ch(0x82), ch(0xE1)}},
      {once("\xe2\x82\xac"), {other()}},
      {once("\xe2\x99\xaa\xe2\x8c\x82"), {other(), ch(0x7F)}},
      {once("\xf0\x9f\x98\x80"), {other()}},
      {{{0, "\xc3"}, {kJustBefore, "\xa9"}}, {ch(0x82)}},
      {{{0, "\xe2\x82"}, {kJustBefore, "\xac"}}, {other()}},
      {once("\xe2\x82"), {other()}},
      {{{0, "\xc3"}}, {}, kJustBefore},

      // Invalid UTF-8: one refusal per stray byte or cut-off prefix
      {once("\xff\x80"), {other(), other()}},
      {once("\xc3"
            "a\xe2\x82"
            "b"),
       {other(), ch('a'), other(), ch('b')}},
      {once("\xc0\xaf"), {other(), other()}},
      {once("\xed\xa0\x80"), {other(), other(), other()}},
      {once("\xf4\x90\x80\x80"), {other(), other(), other(), other()}},

      // Sequences dropped whole
      {once("\x1b[99~\x1b[E\x1bOz\x1b[[Z"), {}},
      {once("\x1b[200~ab\x1b[201~"), {ch('a'), ch('b')}},
      {once("\x1b[<0;3;4M\x1b[97u\x1b[1 Ax"), {ch('x')}},
      {once("\x1b[?2026;2$y"), {}},
      {once("\x1b[12;40R"), {}},

      // Sequences that never end: a key's sequence is at most kLongestSequence
      // bytes; past that the sequence is dropped up to its final byte.
      {once(longSequence(kLongestKeySequence) + "x"), {ext(71), ch('x')}},
      {once(longSequence(kLongestKeySequence + 1) + "x"), {ch('x')}},
      {once(longSequence(10000) + "x"), {ch('x')}},
      {once("\x1b" + longSequence(kLongestKeySequence - 1) + "x"), {other(), ch('x')}},
      {once("\x1b" + longSequence(kLongestKeySequence) + "x"), {ch('x')}},
      {once("\x1b[" + std::string(200, ';') + "\rx"), {ch(13), ch('x')}},
      {once("\x1b[" + std::string(200, '1') + "\x1b[A"), {ext(72)}},

      // Control strings the terminal sends (late replies, APC): dropped whole,
      // whatever is in them, up to ST (ESC \\, 0x9C, or 0x9C as UTF-8) or, for
      // OSC, BEL; at kLongestControlString bytes the string has ended.
      {once("\x1b]11;rgb:0000/0000/0000\x1b\\x"), {ch('x')}},
      {once("\x1b]11;rgb:0000/0000/0000\ax"), {ch('x')}},
      {once("\x1bP1+r544e=787465726d\x1b\\\x1b_Gi=1;OK\x1b\\x"), {ch('x')}},
      {once("\x1bXsos\x9c\x1b^pm\xc2\x9cx"), {ch('x')}},
      {once("\x1bPa\ab\r\x03\x1b[A\x1b\x1b\\x"), {ch('x')}},
      {once("\x1b]2;\xc3\x9c\x9c"), {}},
      {once("\x1b]2;\xc3\x9c"
            "ber\x1b\\x"),
       {ch('x')}},
      {once("\x1b]" + std::string(kLongestControlString - 3, 'a') + "xy"), {ch('y')}},
      {once("\x1b]" + std::string(kLongestControlString - 2, 'a') + "xy"), {ch('x'), ch('y')}},
      {once("\x1bP"), {ext(25)}},
      {once("\x1bX"), {ext(45)}},
      {once("\x1b]"), {other()}},
      {{{0, "\x1b]11;rgb:0"}, {kWait, "0\x1b\\x"}}, {ch('0'), other(), ch('x')}},
      {{{0, "\x1b]11;rgb:" + std::string(100, '0')}, {kWait, "0x"}}, {ch('0'), ch('x')}},

      // Pause as Ctrl-Break
      {once("\x1b[57362u\x1b[57362;5u"), {brk(), brk()}},

      // Answers to the start-up queries
      {once("\x1b[12;40R\x1b[1;2R"), {report(12, 40), report(1, 2)}, kLater, G::CursorQuery},
      {once("\x1b[1;2P\x1b[?62;22c"), {ext(84), attributes()}, kLater, G::CursorQuery},
      {once("\x1b[?1;2c"), {attributes()}},
      {once("\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[12;40R\x1bP>|xterm\x1b\\\x1b[?1;2c"),
       {report(12, 40), attributes()},
       kLater,
       G::CursorQuery},

      // The Linux console
      {once("\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"),
       {ext(59), ext(60), ext(61), ext(62), ext(63)},
       kLater,
       G::LinuxConsole},
      {once("\x1b[P"), {brk()}, kLater, G::LinuxConsole},
      {once("\x1b[23~\x1b[24~\x1b[25~\x1b[34~"),
       {ext(84), ext(85), ext(86), ext(93)},
       kLater,
       G::LinuxConsole},
      {once("\x1b[1~\x1b[4~\x1b[1;2P\x1b[G"), {ext(71), ext(79), ext(84)}, kLater, G::LinuxConsole},
      // The console sends no modified forms: these are another terminal's
      // F11 and F12 with Ctrl or Shift, and its Del and Ins.
      {once("\x1b[23;5~\x1b[24;5~\x1b[23;2~\x1b[24^\x1b[23$"),
       {ext(137), ext(138), ext(135), ext(138), ext(135)},
       kLater,
       G::LinuxConsole},
      {once("\x1b[4h\x1b[J\x1b[3~"), {ext(82), ext(117), ext(83)}, kLater, G::LinuxConsole},

      // Eterm's keypad without NumLock: Ins, Del and the centre key, which
      // sends nothing on the PC; elsewhere the keypad in application mode.
      {once("\x1bOp\x1bOn\x1bOux"), {ext(82), ext(83), ch('x')}, kLater, G::Eterm},
      {once("\x1bOq\x1bOM\x1b[P"), {ch('1'), ch(13), ext(83)}, kLater, G::Eterm},
      {once("\x1bOp\x1bOn\x1bOu"), {ch('0'), ch('.'), ch('5')}},
  };
  return table;
}

TEST(KeyDecoderTest, DecodesTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(show(c.feeds));
    EXPECT_EQ(run(c.feeds, c.lastLookMs, c.setup), describe(c.expected));
  }
}

// Terminals and links may hand a sequence over in any pieces; fed one byte at
// a time with short gaps, every row that came in one piece must read the same.
TEST(KeyDecoderTest, SequencesSplitIntoSingleBytesReadTheSame) {
  for (const Case& c : cases()) {
    if (c.feeds.size() != 1 || c.lastLookMs != kLater) continue;
    std::vector<Feed> split;
    for (const char b : c.feeds[0].bytes) {
      split.push_back({static_cast<int>(split.size()) * 10, std::string(1, b)});
    }
    SCOPED_TRACE(show(c.feeds));
    EXPECT_EQ(run(split, kLater, c.setup), describe(c.expected));
  }
}

TEST(KeyDecoderTest, TimeUntilDueTellsHowLongToWait) {
  const Clock::time_point t0{};
  KeyDecoder decoder;
  EXPECT_EQ(decoder.timeUntilDue(t0), std::nullopt);

  const milliseconds wait = kEscapeTimeout;
  decoder.feed("\x1b", t0);
  EXPECT_EQ(decoder.timeUntilDue(t0), wait);
  EXPECT_EQ(decoder.timeUntilDue(t0 + wait / 2), wait - wait / 2);
  // Rounded up, so that a caller waiting that long finds the key due.
  EXPECT_EQ(decoder.timeUntilDue(t0 + wait - std::chrono::microseconds(500)), milliseconds(1));
  EXPECT_EQ(decoder.timeUntilDue(t0 + wait + milliseconds(20)), milliseconds(0));
  const Clock::time_point second = t0 + wait / 2;
  decoder.feed("[", second);
  EXPECT_EQ(decoder.timeUntilDue(second), wait);
  const Clock::time_point third = second + wait - milliseconds(1);
  decoder.feed("A", third);
  EXPECT_EQ(decoder.timeUntilDue(third), milliseconds(0));
  EXPECT_EQ(decoder.next(third), std::optional<KeyEvent>(ext(72)));
  EXPECT_EQ(decoder.timeUntilDue(third), std::nullopt);

  // A dropped sequence ahead of a pending ESC does not make anything due.
  const Clock::time_point dropped = t0 + 10 * wait;
  decoder.feed("\x1b[99~\x1b", dropped);
  EXPECT_EQ(decoder.timeUntilDue(dropped + milliseconds(10)), wait - milliseconds(10));
  const Clock::time_point late = dropped + 2 * wait;
  decoder.feed("\x1b[99~", late);
  EXPECT_EQ(decoder.timeUntilDue(late), milliseconds(0));
  EXPECT_EQ(decoder.next(late), std::optional<KeyEvent>(ch(27)));
  EXPECT_EQ(decoder.timeUntilDue(late), std::nullopt);
}

// An ESC [ followed by parameter bytes without end must neither pile up
// nor be scanned again from its start on every look.
TEST(KeyDecoderTest, AnUnendingSequenceKeepsNoMoreThanOneKeysBytes) {
  for (const std::string_view start : {"\x1b[", "\x1b\x1b["}) {
    SCOPED_TRACE(start.size());
    const Clock::time_point t0{};
    KeyDecoder decoder;
    decoder.feed(start, t0);
    for (int i = 0; i < 100000; ++i) {
      decoder.feed("1", t0);
      ASSERT_EQ(decoder.next(t0), std::nullopt);
      ASSERT_LT(decoder.pendingBytes(), kLongestKeySequence) << i;
    }
    decoder.feed("Ax", t0);
    EXPECT_EQ(decoder.next(t0), std::optional<KeyEvent>(ch('x')));
    EXPECT_EQ(decoder.pendingBytes(), 0u);
  }
}

// A control string without its terminator is dropped as it comes, so that
// nothing piles up; at its bound it has ended and the keys after it count.
TEST(KeyDecoderTest, AnUnendingControlStringKeepsNoMoreThanOneKeysBytes) {
  const Clock::time_point t0{};
  KeyDecoder decoder;
  decoder.feed("\x1b]", t0);
  for (std::size_t length = 2; length < kLongestControlString; ++length) {
    decoder.feed("1", t0);
    ASSERT_EQ(decoder.next(t0), std::nullopt) << length;
    ASSERT_LT(decoder.pendingBytes(), kLongestKeySequence) << length;
  }
  decoder.feed("x", t0);
  EXPECT_EQ(decoder.next(t0), std::optional<KeyEvent>(ch('x')));
  EXPECT_EQ(decoder.pendingBytes(), 0u);
}

// The console turns the query on and off around its start-up request; the
// same bytes mean a key again once no answer is awaited.
TEST(KeyDecoderTest, CursorReportOnlyWhileQueryIsPending) {
  const Clock::time_point t0{};
  KeyDecoder decoder;
  decoder.expectCursorReport(true);
  decoder.feed("\x1b[1;2R", t0);
  EXPECT_EQ(decoder.next(t0), std::optional<KeyEvent>(report(1, 2)));
  decoder.expectCursorReport(false);
  decoder.feed("\x1b[1;2R", t0);
  EXPECT_EQ(decoder.next(t0), std::optional<KeyEvent>(ext(86)));
}

}  // namespace
}  // namespace peltaro

// What each terminal emulator family sends for the keys the line editor acts
// on, recorded from the emulators with their default settings and real key
// events, and the PC key each must read as. One table per family; each row
// is one key as that emulator sends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/terminal_profile.h"

namespace peltaro {
namespace {

using Clock = std::chrono::steady_clock;

struct Sent {
  const char* key;
  std::string bytes;
  Key expected;
};

Key ext(std::uint8_t scanCode) { return Key::extended(scanCode); }
Key ch(std::uint8_t c) { return Key::character(c); }

// The keys of `rows`, each fed on its own as one read, through a decoder set
// up for the terminal type `term` as the program sets it up.
void expectKeys(std::string_view term, const std::vector<Sent>& rows) {
  for (const Sent& row : rows) {
    SCOPED_TRACE(std::string(term) + ": " + row.key);
    KeyDecoder decoder(*terminalProfile({term}).keys);
    const Clock::time_point t0{};
    decoder.feed(row.bytes, t0);
    std::vector<KeyEvent> events;
    while (auto event = decoder.next(t0 + std::chrono::seconds(1))) events.push_back(*event);
    EXPECT_EQ(events, std::vector<KeyEvent>{row.expected});
  }
}

// The keys every family sends alike, as the line editor reads them.
constexpr std::uint8_t kHome = 71, kEnd = 79, kInsert = 82, kDelete = 83;
constexpr std::uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117;
constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62;
constexpr std::uint8_t kAltA = 30;
constexpr std::uint8_t kAAcute = 0xA0;  // code page 437's á

// Sent by a keypad that an earlier program left in application mode.
const std::vector<Sent> kApplicationKeypad = {
    {"keypad Enter", "\x1bOM", ch(13)}, {"keypad *", "\x1bOj", ch('*')},
    {"keypad +", "\x1bOk", ch('+')},    {"keypad ,", "\x1bOl", ch(',')},
    {"keypad -", "\x1bOm", ch('-')},    {"keypad .", "\x1bOn", ch('.')},
    {"keypad /", "\x1bOo", ch('/')},    {"keypad 0", "\x1bOp", ch('0')},
    {"keypad 1", "\x1bOq", ch('1')},    {"keypad 5", "\x1bOu", ch('5')},
    {"keypad 9", "\x1bOy", ch('9')},    {"keypad =", "\x1bOX", ch('=')},
    {"keypad Tab", "\x1bOI", ch(9)},
};

TEST(EmulatorKeys, Xterm) {
  // kitty and alacritty send these too; mlterm all but its own Pause.
  std::vector<Sent> rows = {
      {"Home", "\x1b[H", ext(kHome)},
      {"End", "\x1b[F", ext(kEnd)},
      {"Del", "\x1b[3~", ext(kDelete)},
      {"Ins", "\x1b[2~", ext(kInsert)},
      {"Ctrl-Left", "\x1b[1;5D", ext(kCtrlLeft)},
      {"Ctrl-Right", "\x1b[1;5C", ext(kCtrlRight)},
      {"Ctrl-End", "\x1b[1;5F", ext(kCtrlEnd)},
      {"F1", "\x1bOP", ext(kF1)},
      {"F2", "\x1bOQ", ext(kF2)},
      {"F3", "\x1bOR", ext(kF3)},
      {"F4", "\x1bOS", ext(kF4)},
      // Alt types the character with the eighth bit set, sent as UTF-8.
      {"Alt+a", "\xc3\xa1", ch(kAAcute)},
      {"keypad Enter", "\r", ch(13)},
  };
  rows.insert(rows.end(), kApplicationKeypad.begin(), kApplicationKeypad.end());
  expectKeys("xterm", rows);
  expectKeys("xterm-256color", rows);
  expectKeys("mlterm", rows);
}

TEST(EmulatorKeys, RxvtUnicode) {
  std::vector<Sent> rows = {
      {"Home", "\x1b[7~", ext(kHome)},
      {"End", "\x1b[8~", ext(kEnd)},
      {"Del", "\x1b[3~", ext(kDelete)},
      {"Ins", "\x1b[2~", ext(kInsert)},
      {"Ctrl-Left", "\x1bOd", ext(kCtrlLeft)},
      {"Ctrl-Right", "\x1bOc", ext(kCtrlRight)},
      {"Ctrl-End", "\x1b[8^", ext(kCtrlEnd)},
      {"F1", "\x1b[11~", ext(kF1)},
      {"F2", "\x1b[12~", ext(kF2)},
      {"F3", "\x1b[13~", ext(kF3)},
      {"F4", "\x1b[14~", ext(kF4)},
      {"Alt+a",
       "\x1b"
       "a",
       ext(kAltA)},
      {"keypad Enter", "\r", ch(13)},
  };
  rows.insert(rows.end(), kApplicationKeypad.begin(), kApplicationKeypad.end());
  expectKeys("rxvt-unicode-256color", rows);
}

TEST(EmulatorKeys, PuttyAndPterm) {
  // Ctrl-End sends nothing at all here; Ctrl-E stands in for it.
  std::vector<Sent> rows = {
      {"Home", "\x1b[1~", ext(kHome)},
      {"End", "\x1b[4~", ext(kEnd)},
      {"Del", "\x1b[3~", ext(kDelete)},
      {"Ins", "\x1b[2~", ext(kInsert)},
      {"Ctrl-Left", "\x1bOD", ext(kCtrlLeft)},
      {"Ctrl-Right", "\x1bOC", ext(kCtrlRight)},
      {"Ctrl-Up", "\x1bOA", Key::other()},
      {"Ctrl-Down", "\x1bOB", Key::other()},
      {"F1", "\x1b[11~", ext(kF1)},
      {"F2", "\x1b[12~", ext(kF2)},
      {"F3", "\x1b[13~", ext(kF3)},
      {"F4", "\x1b[14~", ext(kF4)},
      {"Alt+a",
       "\x1b"
       "a",
       ext(kAltA)},
      {"keypad Enter", "\r", ch(13)},
  };
  rows.insert(rows.end(), kApplicationKeypad.begin(), kApplicationKeypad.end());
  expectKeys("xterm", rows);
  expectKeys("putty", rows);
}

TEST(EmulatorKeys, St) {
  std::vector<Sent> rows = {
      // The keypad in numeric mode, as the program sets it.
      {"Home", "\x1b[H", ext(kHome)},
      {"End", "\x1b[4~", ext(kEnd)},
      {"Del", "\x1b[P", ext(kDelete)},
      {"Ins", "\x1b[4h", ext(kInsert)},
      {"Ctrl-End", "\x1b[J", ext(kCtrlEnd)},
      {"Ctrl-Del", "\x1b[M", Key::other()},
      {"Ctrl-Ins", "\x1b[L", Key::other()},
      {"Shift-Del", "\x1b[2K", Key::other()},
      {"Shift-Ins", "\x1b[4l", Key::other()},
      {"Shift-Home", "\x1b[2J", Key::other()},
      {"Shift-End", "\x1b[K", Key::other()},
      // The keypad in application mode.
      {"Del", "\x1b[3~", ext(kDelete)},
      {"Ins", "\x1b[2~", ext(kInsert)},
      {"Ctrl-End", "\x1b[1;5F", ext(kCtrlEnd)},
      // Either mode.
      {"Ctrl-Left", "\x1b[1;5D", ext(kCtrlLeft)},
      {"Ctrl-Right", "\x1b[1;5C", ext(kCtrlRight)},
      {"F1", "\x1bOP", ext(kF1)},
      {"F2", "\x1bOQ", ext(kF2)},
      {"F3", "\x1bOR", ext(kF3)},
      {"F4", "\x1bOS", ext(kF4)},
      {"Alt+a",
       "\x1b"
       "a",
       ext(kAltA)},
      {"keypad Enter", "\r", ch(13)},
  };
  expectKeys("st-256color", rows);
  expectKeys("st", rows);
  // A common override on remote hosts; only the Linux console's type reads
  // `CSI P` otherwise.
  expectKeys("xterm-256color", rows);
}

TEST(EmulatorKeys, Eterm) {
  const std::vector<Sent> rows = {
      {"Home", "\x1b[7~", ext(kHome)},
      {"End", "\x1b[8~", ext(kEnd)},
      {"Del", "\x1b[3~", ext(kDelete)},
      {"Ins", "\x1b[2~", ext(kInsert)},
      {"Ctrl-Left", "\x1bOd", ext(kCtrlLeft)},
      {"Ctrl-Right", "\x1bOc", ext(kCtrlRight)},
      {"Ctrl-End", "\x1b[8^", ext(kCtrlEnd)},
      {"F1", "\x1b[11~", ext(kF1)},
      {"F4", "\x1b[14~", ext(kF4)},
      {"Alt+a",
       "\x1b"
       "a",
       ext(kAltA)},
      {"keypad Enter", "\r", ch(13)},
      {"keypad 5", "5", ch('5')},
      // The keypad with NumLock off: Ins, Del, and the centre key, which
      // sends nothing on the PC.
      {"keypad Ins", "\x1bOp", ext(kInsert)},
      {"keypad Del", "\x1bOn", ext(kDelete)},
  };
  expectKeys("Eterm", rows);
  expectKeys("Eterm-color", rows);
}

// Eterm's keypad centre key without NumLock is no key at all.
TEST(EmulatorKeys, EtermKeypadCentreSendsNoKey) {
  KeyDecoder decoder(*terminalProfile({"Eterm"}).keys);
  const Clock::time_point t0{};
  decoder.feed("\x1bOu", t0);
  EXPECT_EQ(decoder.next(t0 + std::chrono::seconds(1)), std::nullopt);
  EXPECT_EQ(decoder.pendingBytes(), 0u);
}

TEST(EmulatorKeys, KittyAndAlacritty) {
  const std::vector<Sent> both = {
      {"Home", "\x1b[H", ext(kHome)},
      {"End", "\x1b[F", ext(kEnd)},
      {"Del", "\x1b[3~", ext(kDelete)},
      {"Ins", "\x1b[2~", ext(kInsert)},
      {"Ctrl-Left", "\x1b[1;5D", ext(kCtrlLeft)},
      {"Ctrl-Right", "\x1b[1;5C", ext(kCtrlRight)},
      {"Ctrl-End", "\x1b[1;5F", ext(kCtrlEnd)},
      {"F1", "\x1bOP", ext(kF1)},
      {"F4", "\x1bOS", ext(kF4)},
      {"Alt+a",
       "\x1b"
       "a",
       ext(kAltA)},
  };
  std::vector<Sent> kitty = both;
  kitty.push_back({"keypad Enter", "\r", ch(13)});
  // kitty reports Pause, which stands for Ctrl-Break.
  kitty.push_back({"Pause", "\x1b[57362u", Key::breakKey()});
  expectKeys("xterm-kitty", kitty);
  std::vector<Sent> alacritty = both;
  // alacritty's keypad Enter is LF, the byte of Ctrl+J, which does nothing.
  alacritty.push_back({"keypad Enter", "\n", ch(10)});
  expectKeys("alacritty", alacritty);
}

// Where TERM says which decoding applies.
TEST(EmulatorKeys, TerminalTypeChoosesTheFlavour) {
  using namespace key_table;
  const struct {
    std::string_view term;
    const KeyFlavour& flavour;
  } cases[] = {
      {"linux", kLinuxConsoleKeys},
      {"linux-16color", kGenericKeys},
      {"Eterm", kEtermKeys},
      {"Eterm-256color", kEtermKeys},
      {"eterm-color", kGenericKeys},
      {"st-256color", kGenericKeys},
      {"xterm", kGenericKeys},
      {"screen", kGenericKeys},
      {"", kGenericKeys},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term));
    EXPECT_EQ(terminalProfile({c.term}).keys->name, c.flavour.name);
  }
}

}  // namespace
}  // namespace peltaro

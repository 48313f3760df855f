#include "terminal/terminal_device.h"

#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "console/control_codes.h"
#include "platform/failure.h"
#include "platform/system_call.h"
#include "platform/termination.h"
#include "terminal/cursor_query.h"

namespace peltaro {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kIdleWait{20};
// Long enough for a terminal on this machine or a near network, short enough
// not to be noticed at the start; a slower answer comes among the keys.
constexpr milliseconds kCursorQueryTimeout{100};
constexpr milliseconds kBreakPause{250};
constexpr std::size_t kInputBlock = 4096;

using Interaction = TerminalDevice::Interaction;

std::unique_ptr<Terminal> openTerminal(const TerminalProfile& profile, Interaction interaction) {
  // A terminal that cannot address the cursor is left alone: no raw mode,
  // no sequences; it is only standard input and output, in plain lines
  // typed through its own line editing.
  if (profile.kind != TerminalKind::Screen) return nullptr;
  const KeySource keys = ::isatty(STDIN_FILENO) ? KeySource::Terminal : KeySource::Redirected;
  if (interaction == Interaction::Keys) return Terminal::open(profile, keys);
  // Without a key to read, the terminal is worth no stop in the background
  // and no failed start where it is gone: the lines go to standard output.
  try {
    return Terminal::open(profile, keys, Takeover::FromForeground);
  } catch (const Failure&) {
    return nullptr;
  }
}

}  // namespace

TerminalDevice::TerminalDevice(Interaction interaction, const TerminalProfile& profile)
    : terminal_(openTerminal(profile, interaction)),
      decoder_(*profile.keys, terminal_ ? terminal_->characters() : CharacterSet::Utf8),
      interaction_(interaction) {
  // The console is the terminal only where the descriptor is one; without a
  // controlling terminal the screen lives in memory alone. Output to another
  // terminal gets the printed lines, as a file would.
  outputIsConsole_ = terminal_ && isControllingTerminal(STDOUT_FILENO);
  inputIsConsole_ = terminal_ && ::isatty(STDIN_FILENO);
  // Nor can such a terminal show the colour text screen; without any
  // terminal the screen in memory is one.
  showsColourText_ = terminal_ || !hasControllingTerminal();
  // A terminal left alone shows plain lines and, typing through its own line
  // editing, echoes them itself.
  outputIsPlainLines_ = !terminal_ && ::isatty(STDOUT_FILENO);
  // Its keys read there, Ctrl-C ends an entry and answers the question as
  // it does on every other terminal, instead of killing the program.
  if (!terminal_ && interaction == Interaction::Keys && profile.kind != TerminalKind::Screen &&
      ::isatty(STDIN_FILENO)) {
    interruptKey_.emplace();
  }
  termios input{};
  inputEchoedByTerminal_ =
      !inputIsConsole_ && ::tcgetattr(STDIN_FILENO, &input) == 0 && (input.c_lflag & ECHO) != 0;
}

TerminalDevice::~TerminalDevice() = default;

std::optional<std::pair<int, int>> TerminalDevice::startPosition() {
  if (interaction_ == Interaction::ShowOnly || !inputIsConsole_ || !outputIsConsole_) {
    return std::nullopt;
  }
  if (!terminal_->askCursorPosition()) return std::nullopt;
  CursorQueryAnswers answers(decoder_);
  const auto deadline = Clock::now() + kCursorQueryTimeout;
  for (auto now = Clock::now(); !answers.ended() && now < deadline; now = Clock::now()) {
    // A signal that ends the program ends the wait; the next read reports it.
    std::string bytes;
    if (terminal_->read(bytes, std::chrono::ceil<milliseconds>(deadline - now)) ==
        ReadResult::Signal) {
      break;
    }
    if (!bytes.empty()) decoder_.feed(bytes, Clock::now());
    answers.takeFrom(Clock::now());
  }
  // A late answer is still an answer: until it comes, a position report
  // among the keys is taken for it (and dropped) rather than as Shift+F3.
  const std::optional<std::pair<int, int>> position = answers.finish();
  typedAhead_.insert(typedAhead_.end(), answers.keys().begin(), answers.keys().end());
  return position;
}

void TerminalDevice::present(const Screen& screen) {
  if (!terminal_) return;
  CursorState cursor;
  cursor.shape = screen.cursorShape();
  if (cursor.shape == CursorShape::Hidden) {
    // The terminal's cursor still follows the print position, so that what
    // comes after the program continues there.
    cursor.row = screen.cursorRow();
    cursor.column = std::min(screen.cursorColumn(), kScreenColumns);
  } else {
    cursor.row = screen.shownRow();
    cursor.column = screen.shownColumn();
  }
  terminal_->present(Frame{screen.cells(), kScreenRows, kScreenColumns, cursor, screen.layout()});
}

void TerminalDevice::bell() {
  if (terminal_) terminal_->bell();
}

void TerminalDevice::writeOutput(std::string_view bytes) {
  // Output that cannot be written (closed, full) is lost; the program has no
  // other channel to report it on, and must not stop over it.
  writeAll(STDOUT_FILENO, bytes);
}

std::optional<std::uint8_t> TerminalDevice::readInputByte() {
  if (inputPosition_ == input_.size() && !inputEnded_) {
    // On a terminal in its own line editing, Ctrl-C comes as its signal.
    if (interruptKey_) {
      switch (interruptKey_->waitForInput(STDIN_FILENO)) {
        case LineWait::InterruptKey:
          return kCtrlC;
        case LineWait::Signal:
          throw TerminationRequest{pendingTerminationSignal()};
        case LineWait::Input:
          break;
      }
    }
    input_.resize(kInputBlock);
    inputPosition_ = 0;
    // With a terminal the wait can end by a signal (Ctrl-C there, say).
    if (terminal_ && terminal_->waitForInput(STDIN_FILENO) == ReadResult::Signal) {
      input_.clear();
      throw TerminationRequest{terminal_->pendingSignal()};
    }
    // A read error ends the input as its end does.
    const TransferResult got = readSome(STDIN_FILENO, input_.data(), input_.size());
    input_.resize(got.done);
    inputEnded_ = got.done == 0;
  }
  if (inputPosition_ == input_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(input_[inputPosition_++]);
}

std::optional<Key> TerminalDevice::takeKey() {
  if (!typedAhead_.empty()) {
    const Key key = typedAhead_.front();
    typedAhead_.pop_front();
    return key;
  }
  while (auto event = decoder_.next(Clock::now())) {
    if (const Key* key = std::get_if<Key>(&*event)) return *key;
    // A reply that came after the query's deadline: the last one it owes.
    decoder_.expectCursorReport(false);
  }
  return std::nullopt;
}

void TerminalDevice::waitForBytes(std::optional<milliseconds> timeout) {
  std::string bytes;
  if (terminal_->read(bytes, timeout) == ReadResult::Signal) {
    throw TerminationRequest{terminal_->pendingSignal()};
  }
  if (!bytes.empty()) decoder_.feed(bytes, Clock::now());
}

std::optional<Key> TerminalDevice::readKey(KeyRead read) {
  if (!terminal_) return std::nullopt;
  for (;;) {
    if (auto key = takeKey()) return key;
    if (read == KeyRead::Poll) {
      waitForBytes(milliseconds{0});
      return takeKey();
    }
    // A lone Esc or a partial sequence becomes due after a short wait.
    waitForBytes(decoder_.timeUntilDue(Clock::now()));
  }
}

void TerminalDevice::idle() {
  if (!terminal_) {
    ::usleep(std::chrono::microseconds(kIdleWait).count());
    return;
  }
  const auto due = decoder_.timeUntilDue(Clock::now());
  waitForBytes(due && *due < kIdleWait ? *due : kIdleWait);
}

void TerminalDevice::pauseAndDiscardKeys() {
  if (!terminal_) return;
  const auto deadline = Clock::now() + kBreakPause;
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    waitForBytes(std::chrono::duration_cast<milliseconds>(deadline - now));
  }
  while (readKey(KeyRead::Poll)) {
  }
}

void TerminalDevice::finish(const Screen& screen, TypeAhead typeAhead) {
  if (!terminal_) return;
  present(screen);
  terminal_->restore(typeAhead);
}

}  // namespace peltaro

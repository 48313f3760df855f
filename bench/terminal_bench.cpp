#include "bench/terminal_bench.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/temp_dir.h"

namespace peltaro::bench {
namespace {

using std::chrono::milliseconds;

// How long the output must stay unchanged before the program counts as waiting.
constexpr milliseconds kStartQuiet{300};
constexpr milliseconds kEchoQuiet{20};
constexpr milliseconds kStartTimeout{10000};
constexpr milliseconds kReplyTimeout{2000};
constexpr std::chrono::microseconds kPollInterval{100};
constexpr int kCharactersPerEscapeRound = 5;
// The program shows the cursor once it waits for a key.
constexpr std::string_view kShowCursor = "\x1b[?25h";

std::size_t outputSize(const harness::PtySession& session) { return session.output().size(); }

// Waits until the output has grown past `size`; returns when that was seen.
Clock::time_point waitForGrowth(const harness::PtySession& session, std::size_t size,
                                milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (outputSize(session) > size) return now;
    if (now >= deadline) throw std::runtime_error("the program sent nothing in reply");
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Waits until the output has not changed for `quiet`; returns its size then.
std::size_t waitForQuiet(const harness::PtySession& session, milliseconds quiet) {
  std::size_t size = outputSize(session);
  Clock::time_point changed = Clock::now();
  while (Clock::now() - changed < quiet) {
    std::this_thread::sleep_for(kPollInterval);
    const std::size_t now = outputSize(session);
    if (now != size) {
      size = now;
      changed = Clock::now();
    }
  }
  return size;
}

// Types one character and waits for its echo; returns the bytes it caused.
std::size_t typeCharacter(harness::PtySession& session, char character) {
  const std::size_t before = outputSize(session);
  session.write(std::string_view(&character, 1));
  waitForGrowth(session, before, kReplyTimeout);
  const std::size_t after = waitForQuiet(session, kEchoQuiet);
  if (session.output().find(character, before) == std::string::npos) {
    throw std::runtime_error(std::string("the typed '") + character + "' was not echoed");
  }
  return after - before;
}

// Sends a lone Esc and returns the milliseconds until the program answered;
// the answer must blank at least the `typed` characters of the field.
double escapeLatency(harness::PtySession& session, int typed) {
  const std::size_t before = outputSize(session);
  const Clock::time_point sent = Clock::now();
  session.write("\x1b");
  const Clock::time_point answered = waitForGrowth(session, before, kReplyTimeout);
  waitForQuiet(session, kEchoQuiet);
  const std::string reply = session.output().substr(before);
  if (std::count(reply.begin(), reply.end(), ' ') < typed) {
    throw std::runtime_error("Esc did not blank the typed characters");
  }
  return std::chrono::duration<double, std::milli>(answered - sent).count();
}

// Sends `keys` and returns the bytes the program sent back once quiet.
std::size_t bytesForKeys(harness::PtySession& session, std::string_view keys) {
  const std::size_t before = outputSize(session);
  session.write(keys);
  waitForGrowth(session, before, kReplyTimeout);
  return waitForQuiet(session, kEchoQuiet) - before;
}

// Types "USERS.DAT" in the empty field 1 by way of single-key edits in the
// middle of it and at its end, each measured, then Enter into field 2.
void measureEditingKeys(harness::PtySession& session, TerminalFigures& figures) {
  constexpr std::string_view kLeft = "\x1b[D";
  constexpr std::string_view kEnd = "\x1b[F";
  constexpr std::string_view kDelete = "\x1b[3~";
  constexpr std::string_view kBackspace = "\x7f";
  for (const char c : std::string_view("users.dxat")) typeCharacter(session, c);
  bytesForKeys(session, kLeft);
  bytesForKeys(session, kLeft);
  bytesForKeys(session, kLeft);                                        // on the x
  figures.typedMidFieldBytes = bytesForKeys(session, "q");             // users.dqat, on the a
  figures.backspaceMidFieldBytes = bytesForKeys(session, kBackspace);  // users.dat
  bytesForKeys(session, kLeft);                                        // on the d
  figures.deleteMidFieldBytes = bytesForKeys(session, kDelete);        // users.at
  bytesForKeys(session, kEnd);
  figures.backspaceAtEndBytes = bytesForKeys(session, kBackspace);  // users.a
  bytesForKeys(session, kBackspace);                                // users.
  for (const char c : std::string_view("dat")) typeCharacter(session, c);
  figures.nextFieldBytes = bytesForKeys(session, "\r");
}

char nthLetter(int n) { return static_cast<char>('a' + n % 26); }

}  // namespace

TerminalFigures measureTerminal(const std::string& binary, int typedCharacters, int escapes) {
  const harness::TempDir directory;
  // The user file that field 1 names, so that Enter there leads to field 2.
  harness::writeFile(directory / "USERS.DAT", "");
  harness::PtySession session({.argv = {binary, "CONFIG"}, .workingDirectory = directory.path()});
  TerminalFigures figures;
  waitForGrowth(session, 0, kStartTimeout);
  figures.formBytes = waitForQuiet(session, kStartQuiet);
  if (session.output().rfind(kShowCursor) == std::string::npos) {
    throw std::runtime_error("the form was drawn but no field waits for input");
  }

  std::size_t echoBytes = 0;
  for (int i = 0; i < typedCharacters; ++i) echoBytes += typeCharacter(session, nthLetter(i));
  figures.typedCharacters = typedCharacters;
  figures.bytesPerCharacter =
      typedCharacters > 0 ? static_cast<double>(echoBytes) / typedCharacters : 0;

  std::vector<double> latencies;
  int typed = typedCharacters;
  for (int round = 0; round < escapes; ++round) {
    if (round > 0) {
      for (int i = 0; i < kCharactersPerEscapeRound; ++i) typeCharacter(session, nthLetter(i));
      typed = kCharactersPerEscapeRound;
    }
    latencies.push_back(escapeLatency(session, typed));
  }
  measureEditingKeys(session, figures);
  figures.escapes = escapes;
  if (!latencies.empty()) {
    figures.escapeMedianMs = median(latencies);
    figures.escapeWorstMs = *std::max_element(latencies.begin(), latencies.end());
  }
  return figures;
}

}  // namespace peltaro::bench

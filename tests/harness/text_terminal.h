#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/recorded_command.h"
#include "tests/harness/temp_dir.h"

namespace peltaro::harness {

/// What the terminal emulators whose window is read back as rows of plain
/// text share: a directory of their own, the recorded command they run in
/// it, and waiting on the rows and on the command's end. Each emulator has
/// its own way of typing and of reading the rows.
class TextTerminal {
 public:
  virtual ~TextTerminal() = default;
  TextTerminal(const TextTerminal&) = delete;
  TextTerminal& operator=(const TextTerminal&) = delete;

  /// The window's rows as text, trailing blanks removed; none when the
  /// window cannot be read (yet).
  virtual std::vector<std::string> rows() const = 0;
  /// Polls the window until some row holds `text`; the failure shows the rows.
  ::testing::AssertionResult waitFor(std::string_view text,
                                     std::chrono::milliseconds timeout) const;
  /// Waits for the command to end; the failure shows the rows.
  ::testing::AssertionResult waitForExit(std::chrono::milliseconds timeout) const;

  const RecordedCommand& command() const { return command_; }

 protected:
  /// Writes the start script for `options` into the terminal's directory.
  explicit TextTerminal(const RecordedCommandOptions& options);

  /// The terminal's directory: the start script, the records and whatever
  /// the emulator keeps there; removed after the emulator's own destructor.
  const TempDir& files() const { return files_; }

 private:
  TempDir files_;
  RecordedCommand command_;
};

/// The lines of `text`, each without the characters of `trailing` at its end.
std::vector<std::string> splitRows(std::string_view text, std::string_view trailing);

}  // namespace peltaro::harness

/*
 * Waits on a terminal window that derived classes read back as rows of text. waitFor polls the
 * virtual rows() and searches each row on its own, so a text wrapped over two rows is not found;
 * waitForExit asks the recorded command instead. Both turn a timeout into a failure that shows the
 * numbered rows.
 */
#include "tests/harness/text_terminal.h"

#include "tests/harness/polling.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

std::string numberedRows(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Pads one-digit numbers so the bars line up: index 8 gives " 9|", index 9 gives "10|".
    text += (i < 9 ? " " : "") + std::to_string(i + 1) + "|" + rows[i] + "\n";
  }
  return text;
}

}  // namespace

TextTerminal::TextTerminal(const RecordedCommandOptions& options)
    : command_(options, files_.path()) {}

::testing::AssertionResult TextTerminal::waitFor(std::string_view text,
                                                 std::chrono::milliseconds timeout) const {
  // Lives outside the lambda so that the failure can show the rows of the last poll.
  std::vector<std::string> now;
  const bool seen = pollUntil(
      [&] {
        now = rows();
        for (const std::string& row : now) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout, kPollInterval);
  if (seen) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "\"" << text << "\" not seen within " << timeout.count() << " ms; the window:\n"
         << numberedRows(now);
}

::testing::AssertionResult TextTerminal::waitForExit(std::chrono::milliseconds timeout) const {
  if (command_.waitForExit(timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the command did not end within " << timeout.count() << " ms; the window:\n"
         << numberedRows(rows());
}

std::vector<std::string> splitRows(std::string_view text, std::string_view trailing) {
  std::vector<std::string> rows;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string row(text.substr(start, end - start));
    while (!row.empty() && trailing.find(row.back()) != std::string_view::npos) row.pop_back();
    rows.push_back(row);
    // Steps over the line break, so a final one adds no empty row while an inner one does:
    // "a\n\nb\n" gives "a", "" and "b".
    start = end + 1;
  }
  return rows;
}

}  // namespace peltaro::harness

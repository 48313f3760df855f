#include "tests/harness/xterm_terminal.h"

#include <stdexcept>

#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr const char* kPrintKey = "ctrl+shift+F12";
constexpr int kStartAttempts = 3;
// Display numbers apart from the other emulators' (30000 and up).
constexpr int kFirstDisplay = 100;
// xterm's own default: the pixels between its window's edge and the cells.
constexpr int kInternalBorder = 2;

}  // namespace

std::optional<std::string> XtermTerminal::unavailableReason() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    try {
      for (const char* program : {"Xvfb", "xterm", "xdotool"}) {
        if (!isOnPath(program)) {
          return std::string(program) + " is not installed (apt-get install xvfb xterm xdotool)";
        }
      }
      return std::nullopt;
    } catch (const std::system_error& error) {
      return std::string("no shell to look for xterm with: ") + error.what();
    }
  }();
  return reason;
}

XtermTerminal::XtermTerminal(RecordedCommandOptions options)
    : TextTerminal(options), display_(files().path(), kFirstDisplay) {
  // On a busy machine an xterm now and then cannot open its display and
  // ends at once: then another server and another xterm are tried, and the
  // logs of every try are kept for the failure.
  std::string tries;
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    display_.start();
    if (startTerminal()) return;
    tries += "try " + std::to_string(attempt) + ", xterm on " + display_.name() + ":\n" +
             readFile(files() / "xterm.log") + "Xvfb " +
             (display_.running() ? "still runs" : "has ended") + ":\n" + display_.log();
    xterm_.stop();
    display_.stop();
  }
  throw std::runtime_error("the xterm window never showed:\n" + tries);
}

XtermTerminal::~XtermTerminal() {
  xterm_.stop();
  display_.stop();
}

bool XtermTerminal::startTerminal() {
  // The print action writes the window's text, no attributes, through a
  // temporary file, so that a reader never sees half a screen.
  const std::string printed = (files() / "printed").string();
  const std::string title = "peltaro-xterm-" + files().path().filename().string();
  const std::vector<std::string> resources = {
      "XTerm*printerCommand: cat > " + printed + ".tmp && mv " + printed + ".tmp " + printed,
      "XTerm*printAttributes: 0",
      std::string("XTerm*VT100.translations: #override Ctrl Shift <Key>F12: print()"),
  };
  std::string xterm = "DISPLAY=" + display_.name() + " exec xterm -geometry 80x25+0+0 -u8 -title " +
                      shellQuote(title);
  for (const std::string& resource : resources) xterm += " -xrm " + shellQuote(resource);
  xterm += " -e /bin/sh " + shellQuote(command().script().string());
  xterm_ = BackgroundProcess(xterm, files() / "xterm.log");

  window_ = display_.waitForWindow(title, [&] { return xterm_.running(); });
  if (window_.empty()) return false;
  if (!display_.focus(window_)) throw std::runtime_error("the xterm window never got the keyboard");
  return true;
}

void XtermTerminal::press(const std::vector<std::string>& keys) { display_.press(keys); }

void XtermTerminal::type(std::string_view text) { display_.type(text); }

std::vector<std::string> XtermTerminal::rows() const {
  const std::filesystem::path printed = files() / "printed";
  std::filesystem::remove(printed);
  display_.xdotool({"key", kPrintKey});
  if (!pollUntil([&] { return std::filesystem::exists(printed); }, std::chrono::seconds(10),
                 kPollInterval)) {
    return {};
  }
  return splitRows(readFile(printed), " \f\r");
}

}  // namespace peltaro::harness

namespace peltaro::harness {

std::optional<std::uint32_t> XtermTerminal::colourSeenAt(int row, int column) const {
  const XDisplay::Geometry window = display_.geometry(window_);
  const int cellWidth = (window.width - 2 * kInternalBorder) / kScreenColumns;
  const int cellHeight = (window.height - 2 * kInternalBorder) / kScreenRows;
  return display_.pixel(window.x + kInternalBorder + (column - 1) * cellWidth + cellWidth / 2,
                        window.y + kInternalBorder + (row - 1) * cellHeight + cellHeight / 2);
}

}  // namespace peltaro::harness

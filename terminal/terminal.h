#pragma once

// The controlling terminal, driven directly: raw input, frames drawn through
// the renderer, and the terminal given back on every way out. Besides the
// renderer's sequences (renderer.h) it sends:
//
//   ESC[6n     ask for the cursor position; answered ESC[row;columnR
//   ESC[c      ask for the device attributes; answered ESC[?...c, which
//              every terminal that answers at all does, so it marks the end
//              of the answers to a query
//   BEL (7)    the bell
//   ESC[?1l ESC>  cursor keys in normal mode, keypad in numeric mode: at the
//              start, after a stop and at the end. The key decoder reads
//              the keys as they are sent in these modes (st's own Del and
//              Ins, PuTTY's SS3 Ctrl+arrows), whatever another program left
//              set; a shell expects them so too
//   ESC[?2026l at the end only when a stop or a crash came in the middle of
//              a synchronized update, to close it
//
// Signals (terminal_signals.h): one that ends the program is recorded and
// reported by `read`, so that the program ends through its normal path; a
// crash gives the terminal back first; after a stop, a continue or a resize
// the whole frame is drawn anew.

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cell.h"
#include "console/screen.h"
#include "terminal/renderer.h"
#include "terminal/terminal_profile.h"
#include "terminal/terminal_signals.h"

namespace peltaro {

/// One screen to show: rows x columns cells, row-major, and the cursor.
struct Frame {
  std::span<const Cell> cells;
  int rows = kScreenRows;
  int columns = kScreenColumns;
  CursorState cursor;
  /// How a smaller terminal shows it (fitFrame).
  ScreenLayout layout = ScreenLayout::Lines;
  /// The top rows that are ever written; a terminal needs no more of them
  /// to show the frame whole (the PC screen's row 25 stays empty).
  int rowsInUse = kTextAreaRows;
};

/// What a wait for input ended with.
enum class ReadResult { Bytes, Timeout, Signal };

/// Where the program's keys come from.
enum class KeySource {
  Terminal,    ///< read from the terminal: its signal keys are keys too
  Redirected,  ///< read from redirected input: Ctrl-C, Ctrl-\ and Ctrl-Z keep their signals
};

/// When the terminal is taken over.
enum class Takeover {
  Always,          ///< from the background too, where setting its modes stops the program
  FromForeground,  ///< only from the terminal's foreground process group
};

/// What becomes of the keys typed but not read yet when the terminal is given back.
enum class TypeAhead {
  Keep,     ///< left for whatever reads the terminal next (the shell)
  Discard,  ///< thrown away: they were typed for the program
};

/// Whether the process has a controlling terminal (/dev/tty can be opened).
bool hasControllingTerminal();

/// Whether `descriptor` is open on the process's controlling terminal, not
/// on another terminal or none.
bool isControllingTerminal(int descriptor);

/// The controlling terminal in raw mode. There is at most one at a time.
class Terminal {
 public:
  /// Opens /dev/tty, enters raw mode and takes over the signals, drawing as
  /// `profile` says; nullptr when the process has no controlling terminal,
  /// or when `takeover` asks for the foreground and the process is not there.
  static std::unique_ptr<Terminal> open(const TerminalProfile& profile = readTerminalProfile(),
                                        KeySource keys = KeySource::Terminal,
                                        Takeover takeover = Takeover::Always);

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  /// Gives the terminal back (as `restore`) and the signals their old actions.
  ~Terminal();

  /// Draws the frame in one write; nothing is sent when the terminal already
  /// shows it, and nothing at all after `restore`. A frame that changes no
  /// cell and hides the cursor is drawn with the next one, or before the
  /// next wait for input, bell, query or `restore`, whichever comes first.
  /// A terminal smaller than the frame shows what fitFrame says: the notice
  /// of both sizes (Renderer::sizeNotice) in a form's place, or the rows that
  /// fit.
  void present(const Frame& frame);

  /// Sounds the bell.
  void bell();

  /// Waits up to `timeout` (nullopt: for ever) for input and appends what one
  /// read gives to `bytesOut`. Redraws after a resize or a continue and keeps
  /// waiting. Signal: a TERM, HUP, INT or QUIT arrived, or the terminal hung up.
  ReadResult read(std::string& bytesOut, std::optional<std::chrono::milliseconds> timeout);

  /// Waits until `descriptor` (another input than the terminal) has bytes or
  /// its end to read: Bytes; or Signal, as for `read`.
  ReadResult waitForInput(int descriptor);

  /// The number of the signal that `read` reported; 0 when none came. A hang-up
  /// of the terminal counts as HUP.
  int pendingSignal() const;

  /// Asks the terminal where its cursor is, and for the device attributes
  /// that end its answers, which come among the keys (cursor_query.h);
  /// false when the terminal takes no more output.
  bool askCursorPosition();

  /// The set its glyphs are sent in and its typed characters read in.
  CharacterSet characters() const { return options_.characters; }

  /// The terminal's size; a dimension it does not report is taken as 25 rows
  /// or 80 columns.
  ScreenSize size() const;

  /// Leaves the terminal as it was found: plain rendition, autowrap on, its
  /// own cursor shown where the last frame left it, the saved settings. The
  /// screen is not cleared. Safe to call more than once; only the first call
  /// counts, `typeAhead` too.
  void restore(TypeAhead typeAhead = TypeAhead::Keep);

 private:
  Terminal(int fd, const termios& saved, const TerminalProfile& profile, KeySource keys);

  void enterRawMode();
  ReadResult waitUntilReadable(int descriptor,
                               std::optional<std::chrono::steady_clock::time_point> deadline,
                               const char* operation);
  ReadResult waitAndRead(std::string& bytesOut,
                         std::optional<std::chrono::steady_clock::time_point> deadline);
  // Empties the wake-up pipe; true when a handler asked for a repaint. An
  // ending signal is in the termination record, which the waits read.
  bool takeRepaintRequest();
  void handleWakeUps();
  void forgetWhatIsShown();
  void writeAll(std::string_view bytes);
  // Whether a frame may wait for the next one (see `present`).
  enum class FrameHold { Never, IfOnlyTheCursorHides };
  void draw(FrameHold hold = FrameHold::Never);
  void drawHeldFrame();
  void writeFrame(std::string_view bytes);
  void hangUp();

  // The terminal's descriptor, settings and exit bytes, as the signal
  // handlers see them.
  SignalSafeTerminalState signalSafe_;
  int wakeRead_ = -1;  // the wake-up pipe the handlers write to
  std::optional<TerminalSignals> signals_;
  RendererOptions options_;
  std::string_view keyModes_;
  KeySource keys_;
  std::optional<Renderer> renderer_;
  std::vector<Cell> lastCells_;
  Frame lastFrame_;
  bool presented_ = false;
  bool frameHeld_ = false;  // lastFrame_ is still to be drawn
  std::optional<ScreenSize> noticeShownFor_;
  bool restored_ = false;
  bool hungUp_ = false;
  // Keys typed before raw mode was entered, still to be read: the old mode's
  // input processing made each Enter among them an LF.
  std::size_t typedBeforeRaw_ = 0;
};

}  // namespace peltaro

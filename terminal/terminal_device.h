#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "console/console_device.h"
#include "terminal/interrupt_key.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal.h"
#include "terminal/terminal_profile.h"

namespace peltaro {

/// The console device of the real process: the screen shown on the
/// controlling terminal (if there is one, even with standard output
/// redirected), keys decoded from it, redirected input and output on the
/// standard descriptors.
class TerminalDevice : public ConsoleDevice {
 public:
  /// What the program does with the terminal.
  enum class Interaction {
    /// Reads keys, and asks where the cursor stands at start. Started in the
    /// background, it stops as it sets the terminal up, until fg.
    Keys,
    /// Reads no key and asks nothing: it takes the terminal over only from
    /// the terminal's foreground process group, and does without one that
    /// cannot be set up, as without a controlling terminal.
    ShowOnly,
  };

  /// Over the terminal `profile` describes: this process's environment's.
  explicit TerminalDevice(Interaction interaction,
                          const TerminalProfile& profile = readTerminalProfile());
  ~TerminalDevice() override;

  bool outputIsConsole() const override { return outputIsConsole_; }
  bool inputIsConsole() const override { return inputIsConsole_; }
  bool showsColourText() const override { return showsColourText_; }
  bool outputIsPlainLines() const override { return outputIsPlainLines_; }
  bool inputEchoedByTerminal() const override { return inputEchoedByTerminal_; }
  std::optional<std::pair<int, int>> startPosition() override;

  void present(const Screen& screen) override;
  void bell() override;
  void writeOutput(std::string_view bytes) override;
  std::optional<std::uint8_t> readInputByte() override;
  std::optional<Key> readKey(KeyRead read) override;
  void idle() override;
  void pauseAndDiscardKeys() override;

  /// Shows the last screen and gives the terminal back, with the keys typed
  /// but not read yet kept for the shell or discarded.
  void finish(const Screen& screen, TypeAhead typeAhead);

 private:
  std::optional<Key> takeKey();
  void waitForBytes(std::optional<std::chrono::milliseconds> timeout);

  std::unique_ptr<Terminal> terminal_;
  // Ctrl-C on a terminal left in its own line editing.
  std::optional<InterruptKey> interruptKey_;
  KeyDecoder decoder_;
  // Typed while the terminal was asked where its cursor is.
  std::deque<Key> typedAhead_;
  bool outputIsConsole_ = false;
  bool inputIsConsole_ = false;
  bool showsColourText_ = true;
  bool outputIsPlainLines_ = false;
  bool inputEchoedByTerminal_ = false;
  std::string input_;
  std::size_t inputPosition_ = 0;
  bool inputEnded_ = false;
  Interaction interaction_;
};

}  // namespace peltaro

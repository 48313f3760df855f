#pragma once

#include <deque>
#include <string>

#include "console/console_device.h"

namespace peltaro {

/// A console device in memory: keys and input bytes scripted in the order
/// they are typed, output recorded, so that whole program paths run without
/// a terminal.
class MemoryDevice : public ConsoleDevice {
 public:
  MemoryDevice(bool outputIsConsole = true, bool inputIsConsole = true)
      : outputIsConsole_(outputIsConsole), inputIsConsole_(inputIsConsole) {}

  /// Keys that are waiting at once.
  void pressKey(Key key) { script_.push_back({Step::Kind::Key, key, 0}); }
  void typeText(std::string_view text);
  /// The keys scripted next are typed only once the console waits (a
  /// waiting read or an idle poll).
  void pauseTyping() { script_.push_back({Step::Kind::Pause, {}, 0}); }
  /// Keys typed during the pause before "Hit any key", which throws them
  /// away with those waiting.
  void typeDuringPause(std::string_view text);
  /// `signal` arrives; the next wait ends with it, as a termination signal
  /// ends it.
  void sendSignal(int signal) { script_.push_back({Step::Kind::Signal, {}, signal}); }
  void feedInput(std::string_view bytes) { input_.append(bytes); }
  void setShowsColourText(bool shows) { showsColourText_ = shows; }
  /// Whether a plain-line terminal's line editing echoes what is typed.
  enum class Echo { None, ByTerminal };
  /// Standard output becomes a terminal of plain lines, standard input one
  /// that echoes as `echo` says.
  void setPlainLines(Echo echo) {
    plainLines_ = true;
    echoed_ = echo == Echo::ByTerminal;
  }
  void setStartPosition(int row, int column) { start_ = std::pair{row, column}; }

  const std::string& output() const { return output_; }
  int bells() const { return bells_; }
  int presents() const { return presents_; }
  /// How many presented screens showed anything on their last row, which no
  /// terminal of 24 rows shows: a character or a background colour.
  int presentsShowingTheLastRow() const { return presentsShowingTheLastRow_; }
  /// The layout of the screen presented last.
  ScreenLayout lastLayout() const { return lastLayout_; }
  /// Keys of the script not read or dropped yet.
  std::size_t keysLeft() const;

  bool outputIsConsole() const override { return outputIsConsole_; }
  bool inputIsConsole() const override { return inputIsConsole_; }
  bool showsColourText() const override { return showsColourText_; }
  bool outputIsPlainLines() const override { return plainLines_; }
  bool inputEchoedByTerminal() const override { return echoed_; }
  std::optional<std::pair<int, int>> startPosition() override { return start_; }
  void present(const Screen& screen) override;
  void bell() override { ++bells_; }
  void writeOutput(std::string_view bytes) override { output_.append(bytes); }
  std::optional<std::uint8_t> readInputByte() override;
  /// With no key left a waiting read cannot be satisfied: it ends the run as
  /// a signal would, so a test script that runs short never hangs.
  std::optional<Key> readKey(KeyRead read) override;
  void idle() override;
  /// Drops the keys waiting and those typed during the pause.
  void pauseAndDiscardKeys() override;

 private:
  bool outputIsConsole_;
  bool inputIsConsole_;
  bool showsColourText_ = true;
  bool plainLines_ = false;
  bool echoed_ = false;
  std::optional<std::pair<int, int>> start_;
  struct Step {
    enum class Kind { Key, KeyDuringPause, Pause, Signal };
    Kind kind;
    Key key;
    int signal;
  };
  // A wait lets time pass: keys not typed yet come, a signal arrives.
  std::optional<Key> waitForStep();

  std::deque<Step> script_;
  std::string input_;
  std::size_t inputPosition_ = 0;
  std::string output_;
  int bells_ = 0;
  int presents_ = 0;
  int presentsShowingTheLastRow_ = 0;
  ScreenLayout lastLayout_ = ScreenLayout::Lines;
  int idles_ = 0;
};

}  // namespace peltaro

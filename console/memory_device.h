#pragma once

#include <deque>
#include <string>

#include "console/console_device.h"

namespace peltaro {

/// A console device in memory: scripted keys and input bytes, recorded
/// output. It lets whole program paths run without a terminal.
class MemoryDevice : public ConsoleDevice {
 public:
  MemoryDevice(bool outputIsConsole = true, bool inputIsConsole = true)
      : outputIsConsole_(outputIsConsole), inputIsConsole_(inputIsConsole) {}

  void pressKey(Key key) { keys_.push_back(key); }
  void typeText(std::string_view text);
  void feedInput(std::string_view bytes) { input_.append(bytes); }
  void setShowsColourText(bool shows) { showsColourText_ = shows; }
  void setStartPosition(int row, int column) { start_ = std::pair{row, column}; }

  const std::string& output() const { return output_; }
  int bells() const { return bells_; }
  int presents() const { return presents_; }
  std::size_t keysLeft() const { return keys_.size(); }

  bool outputIsConsole() const override { return outputIsConsole_; }
  bool inputIsConsole() const override { return inputIsConsole_; }
  bool showsColourText() const override { return showsColourText_; }
  std::optional<std::pair<int, int>> startPosition() override { return start_; }
  void present(const Screen&) override { ++presents_; }
  void bell() override { ++bells_; }
  void writeOutput(std::string_view bytes) override { output_.append(bytes); }
  std::optional<std::uint8_t> readInputByte() override;
  /// With no key left a waiting read cannot be satisfied: it ends the run as
  /// a signal would, so a test script that runs short never hangs.
  std::optional<Key> readKey(bool wait) override;
  void idle() override;
  void pauseAndDiscardKeys() override {}

 private:
  bool outputIsConsole_;
  bool inputIsConsole_;
  bool showsColourText_ = true;
  std::optional<std::pair<int, int>> start_;
  std::deque<Key> keys_;
  std::string input_;
  std::size_t inputPosition_ = 0;
  std::string output_;
  int bells_ = 0;
  int presents_ = 0;
  int idles_ = 0;
};

}  // namespace peltaro

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/background_process.h"

namespace peltaro::harness {

/// A virtual X server (Xvfb) of its own, with its windows found, focused and
/// sent real X key events through xdotool. The server goes with the object.
class XDisplay {
 public:
  /// Keeps the server's files and its log, xvfb.log, in `directory`; the
  /// display numbers tried start at `firstDisplay`, apart from other users'.
  XDisplay(std::filesystem::path directory, int firstDisplay);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  /// Starts a server on a display number not tried before; throws
  /// std::runtime_error, with its log, when none comes up.
  void start();
  /// Ends the server, if it runs.
  void stop();
  /// Whether the server still runs.
  bool running();
  /// The display's name, ":123", for DISPLAY.
  const std::string& name() const { return name_; }
  /// The server's log so far.
  std::string log() const;

  /// Runs xdotool on the display and returns what it printed.
  std::string xdotool(const std::vector<std::string>& arguments) const;
  /// Presses keys by their X names, one after the other: "Home", "ctrl+Left", "KP_5".
  void press(const std::vector<std::string>& keys) const;
  /// Types the text as key presses.
  void type(std::string_view text) const;

  /// Polls until a window titled `title` shows, or `alive` no longer holds;
  /// the window's id, or empty when none showed.
  std::string waitForWindow(const std::string& title, const std::function<bool()>& alive) const;
  /// Gives `window` the keyboard and the pointer; false when it never took them.
  bool focus(const std::string& window) const;

  /// Where `window` is and how large, in pixels.
  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  Geometry geometry(const std::string& window) const;
  /// The colour of the screen's pixel at (x, y) as 0xRRGGBB, read from a
  /// screenshot (ImageMagick's import); nothing when none could be taken.
  std::optional<std::uint32_t> pixel(int x, int y) const;

 private:
  std::filesystem::path directory_;
  int firstDisplay_;
  std::string name_;
  BackgroundProcess server_;
};

}  // namespace peltaro::harness

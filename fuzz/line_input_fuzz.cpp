// Line input from redirected standard input: arbitrary bytes read line by
// line until the input ends or a Ctrl-C in it stops the reading.
#include <cstdint>
#include <string>

#include "console/console_device.h"
#include "console/line_editor.h"
#include "console/text_console.h"
#include "fuzz/fuzz_input.h"
#include "platform/failure.h"
#include "testing/memory_device.h"

namespace {

using peltaro::fuzz::require;

bool holds(const std::string& text, char c) { return text.find(c) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  peltaro::fuzz::FuzzInput input(data, size);
  // Output on the console or redirected too; input is always redirected.
  const bool outputIsConsole = (input.byte() & 1) != 0;
  peltaro::MemoryDevice device(outputIsConsole, false);
  device.feedInput(input.rest());
  peltaro::TextConsole console(device);

  try {
    for (;;) {
      const std::string line = console.readLine();
      require(line.size() <= peltaro::LineEditor::kMaxLength, "a line holds at most 255 bytes");
      require(!holds(line, '\0'), "a line never holds byte 0");
      require(!holds(line, '\r') && !holds(line, '\n'), "a line end is never part of the line");
    }
  } catch (const peltaro::Failure& failure) {
    require(failure.kind() == peltaro::FailureKind::InputPastEnd, "input ends past its end");
  } catch (const peltaro::ConsoleStop& stop) {
    require(stop.reason == peltaro::ConsoleStop::Reason::Break, "only a Ctrl-C stops the reading");
  }
  return 0;
}

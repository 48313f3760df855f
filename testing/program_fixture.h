#pragma once

// Helpers for running whole program paths in-process: a temporary working
// directory, generated user files and a console on an in-memory screen.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/program.h"
#include "testing/memory_device.h"
#include "testing/row_text.h"
#include "testing/user_records.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"

namespace peltaro::testing {

/// Changes into a fresh temporary directory for the life of the object.
class WorkingDirectory {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return dir_ / name; }

 private:
  harness::TempDir dir_;
  harness::CurrentDirectory inside_{dir_.path()};
};

/// One run of the program on an in-memory console.
struct ProgramRun {
  explicit ProgramRun(bool outputIsConsole = true, bool inputIsConsole = true)
      : device(outputIsConsole, inputIsConsole), console(device), program(console) {}
  ProgramOutcome run(std::string_view commandTail) { return program.run(commandTail); }
  std::string row(int number) const { return rowText(console.screen(), number); }

  MemoryDevice device;
  TextConsole console;
  Program program;
};

}  // namespace peltaro::testing

#pragma once

// Helpers for running whole program paths in-process: a temporary working
// directory, generated user files and a console on an in-memory screen.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/program.h"
#include "testing/memory_device.h"
#include "testing/row_text.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "userfile/user_record.h"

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

/// A record whose every byte differs from its neighbours', so that any
/// change stands out, with `realName` in its name field.
inline UserRecord makeRecord(int number, std::string_view realName) {
  UserRecord record{};
  for (std::size_t i = 0; i < record.size(); ++i) {
    record[i] = static_cast<std::uint8_t>((i * 7 + number * 13) % 251 + 1);
  }
  record[kRealNameOffset] = static_cast<std::uint8_t>(realName.size());
  for (std::size_t i = 0; i < realName.size(); ++i) {
    record[kRealNameOffset + 1 + i] = static_cast<std::uint8_t>(realName[i]);
  }
  return record;
}

/// The bytes of a user file holding records named `names`, in order.
inline std::string userFileBytes(std::initializer_list<std::string_view> names) {
  std::string bytes;
  int number = 1;
  for (std::string_view name : names) {
    const UserRecord record = makeRecord(number++, name);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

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

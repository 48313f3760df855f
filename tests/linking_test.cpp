// What the loader has to map and relocate before the built program runs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/run_command.h"

namespace peltaro {
namespace {

// The shared libraries the program's dynamic section asks for.
std::vector<std::string> neededLibraries(const std::string& program) {
  const harness::CommandResult result = harness::runCommand({"readelf", "--dynamic", program});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  std::vector<std::string> needed;
  std::istringstream lines(result.output);
  constexpr std::string_view kMark = "Shared library: [";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(kMark);
    if (line.find("(NEEDED)") == std::string::npos || at == std::string::npos) continue;
    const std::size_t start = at + kMark.size();
    needed.push_back(line.substr(start, line.find(']', start) - start));
  }
  return needed;
}

// Each library more is mapped, relocated and initialised at every start:
// libm alone was a tenth of the whole start of a run. The C++ runtime's
// number conversions are what pulls it in, so the program converts with the
// C library's.
TEST(Linking, TheProgramNeedsTheCLibraryAlone) {
  if (!PELTARO_STATIC_RUNTIME) GTEST_SKIP() << "built with the shared C++ runtime";
  const std::vector<std::string> needed = neededLibraries(PELTARO_BINARY);
  ASSERT_FALSE(needed.empty());
  for (const std::string& library : needed) {
    EXPECT_TRUE(library == "libc.so.6" || library.starts_with("ld-linux")) << library;
  }
}

}  // namespace
}  // namespace peltaro

// .ci/install-packages, the first step of CI, run as an ordinary user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/run_command.h"
#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

using harness::TempDir;

// The script copied where any user can run it, and the command line that runs
// it as an ordinary user: as nobody when the tests run as root. A `path`
// given goes in front of PATH.
std::vector<std::string> asOrdinaryUser(const TempDir& dir, std::vector<std::string> packages,
                                        const std::string& path = {}) {
  const auto script = dir / "install-packages";
  std::filesystem::copy_file(PELTARO_SOURCE_DIR "/.ci/install-packages", script);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::filesystem::permissions(
      script, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
  std::vector<std::string> argv;
  if (::geteuid() == 0) {
    argv = harness::asNobody();
  }
  if (!path.empty()) {
    const char* inherited = std::getenv("PATH");
    argv.insert(argv.end(), {"env", "PATH=" + path + ":" + (inherited ? inherited : "")});
  }
  argv.push_back(script.string());
  argv.insert(argv.end(), packages.begin(), packages.end());
  return argv;
}

TEST(CiPackages, AnOrdinaryUserIsToldWhatToInstallAndNothingElseHappens) {
  if (!harness::isOnPath("dpkg")) {
    GTEST_SKIP() << "no dpkg: not a Debian system";
  }
  TempDir dir;
  // Everything there: nothing to do, and no need for root.
  const auto present = harness::runCommand(asOrdinaryUser(dir, {"bash", "coreutils"}));
  EXPECT_EQ(present.exitCode, 0) << present.errors;
  EXPECT_EQ(present.output + present.errors, "");

  TempDir other;
  const auto missing = harness::runCommand(
      asOrdinaryUser(other, {"bash", "peltaro-no-such-package", "coreutils", "peltaro-nor-this"}));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(
      missing.errors.find("  sudo apt-get install peltaro-no-such-package peltaro-nor-this\n"),
      std::string::npos)
      << missing.errors;
  EXPECT_EQ(missing.output, "");
}

// The compiler runtime follows the clang on the PATH, whichever its version.
TEST(CiPackages, TheCompilerRuntimeNamedIsThatOfTheInstalledClang) {
  if (!harness::isOnPath("dpkg")) {
    GTEST_SKIP() << "no dpkg: not a Debian system";
  }
  TempDir dir;
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  {
    std::ofstream clang(bin / "clang");
    clang << "#!/bin/sh\necho 99.1.0\n";
  }
  for (const auto& path : {bin, bin / "clang"}) {
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
  }
  const auto result =
      harness::runCommand(asOrdinaryUser(dir, {"bash", "libclang-rt-dev"}, bin.string()));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("  sudo apt-get install libclang-rt-99-dev\n"), std::string::npos)
      << result.errors;
}

std::string readSourceFile(const char* name) {
  std::ifstream in(std::string(PELTARO_SOURCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words from `start` up to `stop`, with backslash line continuations passed over.
std::set<std::string> wordsBetween(const std::string& text, const std::string& start, char stop) {
  const auto from = text.find(start);
  if (from == std::string::npos) return {};
  const auto begin = from + start.size();
  std::istringstream words(text.substr(begin, text.find(stop, begin) - begin));
  std::set<std::string> result;
  for (std::string word; words >> word;) {
    if (word != "\\") result.insert(word);
  }
  return result;
}

// CI installs what the README tells a developer to install for the tests, and
// the other way round; what it tells them to install for running alone is
// part of that.
TEST(CiPackages, TheReadmeListsThePackagesCiInstalls) {
  const std::string readme = readSourceFile("README.md");
  const auto ci = wordsBetween(readSourceFile(".ci/run"), "packages=(", ')');
  const auto forRunning = wordsBetween(readme, "```sh\napt-get install ", '`');
  const auto forTesting = wordsBetween(
      readme.substr(readme.find("the same list `.ci/run` installs:")), "apt-get install ", '`');
  ASSERT_FALSE(ci.empty());
  EXPECT_EQ(ci, forTesting);
  EXPECT_EQ(forRunning, (std::set<std::string>{"cmake", "g++"}));
  // The static analysis step and the package check run from it.
  EXPECT_TRUE(ci.contains("clang-tidy"));
  EXPECT_TRUE(ci.contains("lintian"));
  // The compiler runtime is named without a version, which .ci/install-packages
  // matches to the clang in use: a versioned name fails on the next release.
  EXPECT_TRUE(ci.contains("libclang-rt-dev"));
  for (const auto& package : ci) {
    EXPECT_FALSE(package.starts_with("libclang-rt-") && package != "libclang-rt-dev") << package;
  }
}

}  // namespace
}  // namespace peltaro

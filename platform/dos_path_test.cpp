#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) { std::ofstream(path).put('x'); }

// root/
//   Home/bbs/Data/users.dat
//   Home/bbs/Data/Twin, Home/bbs/Data/tWIN   (differ only by case)
//   Home/bbs/Data/azAZ                       (the letters at both ends)
//   Home/bbs/DATA.TXT                         (a file, not the directory)
//   Home/BBS-1/
//   ÄGIR/è.dat                                (non-ASCII bytes)
class DosPathTest : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = root() / "Home/bbs/Data";
    fs::create_directories(data);
    touch(data / "users.dat");
    touch(data / "Twin");
    touch(data / "tWIN");
    touch(data / "azAZ");
    touch(root() / "Home/bbs/DATA.TXT");
    fs::create_directories(root() / "Home/BBS-1");
    fs::create_directories(root() / "\xC3\x84GIR");
    touch(root() / "\xC3\x84GIR/\xC3\xA8.dat");
  }
  // Canonical, so that resolved paths compare equal where the temporary
  // directory is reached through a link.
  fs::path root() const { return fs::canonical(directory_.path()); }
  std::string at(const std::string& relative) const { return root().string() + relative; }

  harness::TempDir directory_;
};

TEST_F(DosPathTest, AbsolutePathsMatchExactlyThenIgnoringCase) {
  struct {
    std::string configured;  // appended to the temporary root
    std::string expected;    // likewise
  } const cases[] = {
      // exact names and either separator
      {"/Home/bbs/Data/users.dat", "/Home/bbs/Data/users.dat"},
      {"\\Home\\bbs\\Data\\users.dat", "/Home/bbs/Data/users.dat"},
      {"/HOME/BBS/DATA\\USERS.DAT", "/Home/bbs/Data/users.dat"},
      {"\\home/Bbs\\dATA/Users.Dat", "/Home/bbs/Data/users.dat"},
      // empty and "." components vanish, ".." stays and is walked through
      {"//Home\\\\.\\bbs/./Data//USERS.DAT", "/Home/bbs/Data/users.dat"},
      {"/HOME/BBS/../bbs/DATA/USERS.DAT", "/Home/bbs/../bbs/Data/users.dat"},
      {"/Home/bbs/Data/", "/Home/bbs/Data"},
      // an exact name wins over case variants; otherwise the least name
      {"/HOME/BBS/DATA/tWIN", "/Home/bbs/Data/tWIN"},
      {"/HOME/BBS/DATA/twin", "/Home/bbs/Data/Twin"},
      {"/HOME/BBS/DATA/AZaz", "/Home/bbs/Data/azAZ"},
      // a file named like the directory plus more is no directory
      {"/HOME/BBS/DATA.TXT", "/Home/bbs/DATA.TXT"},
      {"/HOME/BBS-1/", "/Home/BBS-1"},
      // the first unmatched component and all after it stay as written
      {"/HOME/BBS/DATA/NEW.DAT", "/Home/bbs/Data/NEW.DAT"},
      {"/HOME/NOWHERE/DATA/USERS.DAT", "/Home/NOWHERE/DATA/USERS.DAT"},
      {"/HOME/BBS/DATA.TXT/USERS.DAT", "/Home/bbs/DATA.TXT/USERS.DAT"},
      // only ASCII letters fold; other bytes pass through
      {"/\xC3\x84gir/\xC3\xA8.DAT", "/\xC3\x84GIR/\xC3\xA8.dat"},
      {"/\xC3\xA4gir/x", "/\xC3\xA4gir/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(resolveDosPath(at(c.configured)), at(c.expected));
  }
}

TEST_F(DosPathTest, DriveLetterStandsForTheRoot) {
  struct {
    std::string configured;
    std::string expected;
  } const cases[] = {
      {"C:", "/"},
      {"C:\\", "/"},
      {"z:/", "/"},
      {"C:" + root().string(), root().string()},
      {"C:" + root().string() + "\\HOME\\BBS\\DATA\\USERS.DAT", at("/Home/bbs/Data/users.dat")},
      {"d:" + root().string() + "/home/bbs/data/users.dat", at("/Home/bbs/Data/users.dat")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(resolveDosPath(c.configured), c.expected);
  }
}

TEST_F(DosPathTest, RelativePathsStayRelative) {
  harness::CurrentDirectory inside(root() / "Home/bbs");
  struct {
    std::string configured;
    std::string expected;
  } const cases[] = {
      {"DATA\\USERS.DAT", "Data/users.dat"},
      {".\\data/users.dat", "Data/users.dat"},
      {"PELTARO.CFG", "PELTARO.CFG"},
      {"data.txt", "DATA.TXT"},
      {"..\\BBS-1", "../BBS-1"},
      {"", "."},
      {".", "."},
      // a colon that is not after a single letter is part of a name
      {"1:\\DATA", "1:/DATA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(resolveDosPath(c.configured), c.expected);
  }
}

}  // namespace
}  // namespace peltaro

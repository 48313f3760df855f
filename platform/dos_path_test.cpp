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
//   Home/host/Data/users.dat
//   Home/host/Data/Twin, Home/host/Data/tWIN (differ only by case)
//   Home/host/Data/azAZ                      (the letters at both ends)
//   Home/host/DATA.TXT                       (a file, not the directory)
//   Home/HOST-1/
//   ÄGIR/è.dat                                (non-ASCII bytes)
class DosPathTest : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = root() / "Home/host/Data";
    fs::create_directories(data);
    touch(data / "users.dat");
    touch(data / "Twin");
    touch(data / "tWIN");
    touch(data / "azAZ");
    touch(root() / "Home/host/DATA.TXT");
    fs::create_directories(root() / "Home/HOST-1");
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
      {"/Home/host/Data/users.dat", "/Home/host/Data/users.dat"},
      {"\\Home\\host\\Data\\users.dat", "/Home/host/Data/users.dat"},
      {"/HOME/HOST/DATA\\USERS.DAT", "/Home/host/Data/users.dat"},
      {"\\home/Host\\dATA/Users.Dat", "/Home/host/Data/users.dat"},
      // empty and "." components vanish, ".." stays and is walked through
      {"//Home\\\\.\\host/./Data//USERS.DAT", "/Home/host/Data/users.dat"},
      {"/HOME/HOST/../host/DATA/USERS.DAT", "/Home/host/../host/Data/users.dat"},
      {"/Home/host/Data/", "/Home/host/Data"},
      // an exact name wins over case variants; otherwise the least name
      {"/HOME/HOST/DATA/tWIN", "/Home/host/Data/tWIN"},
      {"/HOME/HOST/DATA/twin", "/Home/host/Data/Twin"},
      {"/HOME/HOST/DATA/AZaz", "/Home/host/Data/azAZ"},
      // a file named like the directory plus more is no directory
      {"/HOME/HOST/DATA.TXT", "/Home/host/DATA.TXT"},
      {"/HOME/HOST-1/", "/Home/HOST-1"},
      // the first unmatched component and all after it stay as written
      {"/HOME/HOST/DATA/NEW.DAT", "/Home/host/Data/NEW.DAT"},
      {"/HOME/NOWHERE/DATA/USERS.DAT", "/Home/NOWHERE/DATA/USERS.DAT"},
      {"/HOME/HOST/DATA.TXT/USERS.DAT", "/Home/host/DATA.TXT/USERS.DAT"},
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
      {"C:" + root().string() + "\\HOME\\HOST\\DATA\\USERS.DAT", at("/Home/host/Data/users.dat")},
      {"d:" + root().string() + "/home/host/data/users.dat", at("/Home/host/Data/users.dat")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(resolveDosPath(c.configured), c.expected);
  }
}

// A directory listed in several reads: a name in another case is found
// after the first few thousand bytes of entries too.
TEST_F(DosPathTest, ANameIsFoundAmongThousandsOfEntries) {
  const fs::path many = root() / "Many";
  fs::create_directories(many);
  for (int i = 0; i < 2000; ++i) touch(many / ("entry-" + std::to_string(i) + ".dat"));
  touch(many / "zz-users.dat");
  EXPECT_EQ(resolveDosPath(at("/MANY/ZZ-USERS.DAT")), at("/Many/zz-users.dat"));
}

TEST_F(DosPathTest, RelativePathsStayRelative) {
  harness::CurrentDirectory inside(root() / "Home/host");
  struct {
    std::string configured;
    std::string expected;
  } const cases[] = {
      {"DATA\\USERS.DAT", "Data/users.dat"},
      {".\\data/users.dat", "Data/users.dat"},
      {"PELTARO.CFG", "PELTARO.CFG"},
      {"data.txt", "DATA.TXT"},
      {"..\\HOST-1", "../HOST-1"},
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

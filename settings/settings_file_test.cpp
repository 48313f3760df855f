#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "settings/text_item.h"
#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

using namespace std::string_view_literals;
namespace fs = std::filesystem;

// Runs each test in a fresh empty current directory, since the settings file
// always lives in the current directory.
class SettingsFileTest : public ::testing::Test {
 protected:
  // A test may take permissions away; give them back so that it can go.
  void TearDown() override {
    fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add);
  }

  // Lists the top level only and takes links by their own names. Comparing the whole set shows
  // both a temporary left behind and a second settings file under another letter case.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // The order of these members matters: the two below are built from this one, and destruction in
  // reverse order ends inside_ before the directory object goes.
  harness::TempDir temporary_;
  harness::CurrentDirectory inside_{temporary_.path()};
  fs::path directory_ = temporary_.path();
};

// Replaces any old contents, in binary so that CR LF stays as given. The stream is a temporary
// object, so the file is closed when the statement ends and can be read at once.
void writeFile(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, not an error, so a missing file shows up as
// a mismatch of contents.
std::string readFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Must stay in step with kExampleBytes, which is the same settings as a save writes them: 60
// becomes " 60 ", with a blank in the sign position and one after the number.
GuestSettings exampleSettings() { return {"C:\\HOST\\USERS.DAT", "GUEST USER", 60, 100, "SECRET"}; }

constexpr std::string_view kExampleBytes =
    "C:\\HOST\\USERS.DAT\r\nGUEST USER\r\n 60 \r\n 100 \r\nSECRET\r\n";

// The settings read, or the failure of the read, returned or thrown alike.
GuestSettings loaded() {
  GuestSettings settings;
  if (std::optional<Failure> failure = loadSettings(settings)) throw *failure;
  return settings;
}

void expectFailure(FailureKind kind, const char* operation) {
  try {
    loaded();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), kind);
    EXPECT_EQ(failure.operation(), operation);
  }
}

TEST_F(SettingsFileTest, WritesTheFiveLinesByteForByte) {
  writeFile("PELTARO.CFG", "old contents that are longer than the new ones ...........");
  saveSettings(exampleSettings());
  EXPECT_EQ(readFile("PELTARO.CFG"), kExampleBytes);
  EXPECT_EQ(entries(), std::set<std::string>{"PELTARO.CFG"});
  EXPECT_EQ(loaded(), exampleSettings());
}

TEST_F(SettingsFileTest, SavedSettingsReadBack) {
  struct Case {
    GuestSettings saved;
    GuestSettings read;
  } cases[] = {
      {{"", "", 0, 0, ""}, {"", "", 0, 0, ""}},
      {{"C:\\A", "O\"BRIEN", -3, 9999999, "PW"}, {"C:\\A", "O\"BRIEN", -3, 9999999, "PW"}},
      {{"  X  ", " NAME ", 12345678, 0.5f, "A B"}, {"X", "NAME", 12345680, 0.5f, "A B"}},
      // A text with a comma is written between quotes and comes back whole,
      // blanks included, and the later items keep their places.
      {{"P", "DOE, JOHN", 60, 100, "PW"}, {"P", "DOE, JOHN", 60, 100, "PW"}},
      {{"C:\\HOST,OLD\\USERS.DAT", "N", 1, 2, "PW"}, {"C:\\HOST,OLD\\USERS.DAT", "N", 1, 2, "PW"}},
      {{"P", "N", 1, 2, "PASS,WORD"}, {"P", "N", 1, 2, "PASS,WORD"}},
      {{" A, ", ",", 1, 2, " , "}, {" A, ", ",", 1, 2, " , "}},
      // A comma with a double quote cannot be quoted: the text is written as
      // it is, and reading it stops at the comma and shifts the later items.
      {{"P", "O\"BRIEN, PAT", 60, 100, "PW"}, {"P", "O\"BRIEN", 0, 60, "100"}},
  };
  for (const Case& c : cases) {
    saveSettings(c.saved);
    SCOPED_TRACE(readFile("PELTARO.CFG"));
    EXPECT_EQ(loaded(), c.read);
  }
}

TEST_F(SettingsFileTest, ReadsFilesEditedByHand) {
  struct Case {
    std::string_view bytes;
    GuestSettings read;
  } cases[] = {
      {"C:\\HOST\\USERS.DAT,GUEST USER,60,100,SECRET\r\n", exampleSettings()},
      {"C:\\HOST\\USERS.DAT\nGUEST USER\n 60 \n 100 \nSECRET\n", exampleSettings()},
      {"C:\\HOST\\USERS.DAT\r\nGUEST USER\r\n60\r\n100\r\nSECRET", exampleSettings()},
      {"c:\\host\\users.dat\r\nguest\r\n\r\n12AB\r\nsecret\r\n",
       {"c:\\host\\users.dat", "guest", 0, 12, "secret"}},
      {"P\r\nN\r\n 1 \r\n 2 \r\nPW\r\nextra\r\nlines\r\n", {"P", "N", 1, 2, "PW"}},
      {"\"C:\\A,B\"\r\nN\r\n1\r\n2\r\n\"P W\"\r\n", {"C:\\A,B", "N", 1, 2, "P W"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    writeFile("PELTARO.CFG", c.bytes);
    EXPECT_EQ(loaded(), c.read);
  }
}

// The failing operation is that of the item being read when the text ends. In the second case byte
// 0x1A cuts the name to "GUE", which is still a good item, so it is the time left that fails. In
// the third the unclosed quote takes the whole rest of the file as the first item, and the real
// name finds nothing. 1E39 is beyond the range of a float.
TEST_F(SettingsFileTest, FailsWhenItemsRunOut) {
  struct Case {
    std::string_view bytes;
    FailureKind kind;
    const char* operation;
  } cases[] = {
      {"P\r\nN\r\n 1 \r\n 2 \r\n", FailureKind::InputPastEnd, "readTextItem"},
      {"P\r\nGUE\x1aST\r\n 1 \r\n 2 \r\nPW\r\n", FailureKind::InputPastEnd, "readNumberItem"},
      {"\"P\r\nN\r\n 1 \r\n 2 \r\nPW\r\n", FailureKind::InputPastEnd, "readTextItem"},
      {"P\r\nN\r\n1E39\r\n 2 \r\nPW\r\n", FailureKind::Overflow, "readNumberItem"},
      {"P\r\nN\r\n 1 \r\n2.5%\r\nPW\r\n", FailureKind::TypeMismatch, "readNumberItem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    writeFile("PELTARO.CFG", c.bytes);
    expectFailure(c.kind, c.operation);
  }
}

// A file that cannot be opened is the one failure returned, not thrown, and
// the settings stay as they were.
TEST_F(SettingsFileTest, AMissingFileOrADirectoryIsTheOpeningsReturnedFailure) {
  const auto expectOpeningFailure = [](FailureKind kind, std::string_view cause) {
    GuestSettings settings = exampleSettings();
    std::optional<Failure> failure;
    EXPECT_NO_THROW(failure = loadSettings(settings));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), kind);
    EXPECT_EQ(failure->operation(), "open");
    EXPECT_EQ(failure->file(), "PELTARO.CFG");
    EXPECT_EQ(failure->cause(), cause);
    EXPECT_EQ(settings, exampleSettings());
  };
  expectOpeningFailure(FailureKind::PathNotFound,
                       "PELTARO.CFG could not be opened: No such file or directory");
  fs::create_directory("PELTARO.CFG");
  expectOpeningFailure(FailureKind::AccessError, "PELTARO.CFG could not be opened: Is a directory");
}

TEST_F(SettingsFileTest, FindsAndReplacesTheFileWhateverItsLetterCase) {
  writeFile("peltaro.cfg", "A\r\nB\r\n 1 \r\n 2 \r\nC\r\n");
  EXPECT_EQ(loaded(), (GuestSettings{"A", "B", 1, 2, "C"}));
  saveSettings(exampleSettings());
  EXPECT_EQ(entries(), std::set<std::string>{"peltaro.cfg"});
  EXPECT_EQ(readFile("peltaro.cfg"), kExampleBytes);
}

// The directory holds the first name the save tries. Exclusive creation fails there with EEXIST,
// so the next attempt uses the same name with "-1" before ".tmp". At the end that second temporary
// has been renamed away, and the directory is still there.
TEST_F(SettingsFileTest, ATakenTemporaryNameIsPassedOver) {
  writeFile("PELTARO.CFG", std::string(kExampleBytes));
  // What a save killed earlier by a process of the same id leaves behind.
  std::string temporary = "PELTARO.CFG." + std::to_string(::getpid()) + ".tmp";
  fs::create_directory(temporary);
  saveSettings({"NEW", "NEW", 1, 2, "NEW"});
  EXPECT_EQ(readFile("PELTARO.CFG"), "NEW\r\nNEW\r\n 1 \r\n 2 \r\nNEW\r\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"PELTARO.CFG", temporary}));
}

TEST_F(SettingsFileTest, AFailedSaveLeavesTheOldFileWholeAndNoTemporary) {
  // A directory in the settings file's place is refused before anything is
  // written.
  fs::create_directory("PELTARO.CFG");
  writeFile("PELTARO.CFG/inside", "x");
  try {
    saveSettings(exampleSettings());
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::AccessError);
    EXPECT_EQ(failure.operation(), "open");
  }
  EXPECT_EQ(entries(), std::set<std::string>{"PELTARO.CFG"});
}

// The replacement keeps what the old file had; a new file is private.
TEST_F(SettingsFileTest, AReplacedFileKeepsItsModeAndANewOneIsPrivate) {
  saveSettings(exampleSettings());
  struct stat status {};
  ASSERT_EQ(::stat("PELTARO.CFG", &status), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(status.st_mode & 07777, kSettingsFileMode);
  for (const mode_t mode : {0640, 0644, 0400}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod("PELTARO.CFG", mode), 0);
    // A file its owner may not write is refused, unless the saver is root.
    if (mode == 0400 && ::geteuid() != 0) {
      const std::string before = readFile("PELTARO.CFG");
      // The save opens the old file for writing before it creates a temporary, so mode 0400 stops
      // it there even though the directory would allow a rename. For root the open succeeds, and
      // the mode must then be kept as for the others.
      EXPECT_THROW(saveSettings({"NEW", "NEW", 1, 2, "NEW"}), Failure);
      EXPECT_EQ(readFile("PELTARO.CFG"), before);
      continue;
    }
    saveSettings({"NEW", "NEW", 1, 2, "NEW"});
    EXPECT_EQ(readFile("PELTARO.CFG"), "NEW\r\nNEW\r\n 1 \r\n 2 \r\nNEW\r\n");
    ASSERT_EQ(::stat("PELTARO.CFG", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
  }
}

// Through a symbolic link the save replaces the file the link leads to, in
// that file's directory, and the link stays as it was.
TEST_F(SettingsFileTest, ALinkStaysALinkAndItsFileIsReplaced) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
    const char* file;                                        // where the settings end up
    bool existed;
  } cases[] = {
      {"relative link into a directory",
       {{"PELTARO.CFG", "etc/peltaro.conf"}},
       "etc/peltaro.conf",
       true},
      {"chain of links",
       {{"PELTARO.CFG", "first"}, {"first", "etc/../etc/second"}, {"etc/second", "peltaro.conf"}},
       "etc/peltaro.conf",
       true},
      {"dangling link", {{"PELTARO.CFG", "etc/peltaro.conf"}}, "etc/peltaro.conf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : entries()) fs::remove_all(name);
    fs::create_directory("etc");
    if (c.existed) {
      writeFile("etc/peltaro.conf", "OLD\r\n");
      ASSERT_EQ(::chmod("etc/peltaro.conf", 0640), 0);
    }
    for (const auto& [link, target] : c.links) fs::create_symlink(target, link);
    saveSettings(exampleSettings());
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link), target) << link;
    }
    EXPECT_EQ(readFile(c.file), kExampleBytes);
    EXPECT_EQ(loaded(), exampleSettings());
    struct stat status {};
    ASSERT_EQ(::stat(c.file, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.existed ? 0640u : kSettingsFileMode);
    std::set<std::string> inEtc;
    for (const auto& entry : fs::directory_iterator("etc")) {
      inEtc.insert(entry.path().filename().string());
    }
    EXPECT_EQ(inEtc.count("peltaro.conf"), 1u);
    EXPECT_EQ(inEtc.size(), c.links.size() == 3 ? 2u : 1u) << "a temporary was left behind";
  }
}

// A FIFO would hang the reading and a device could be read without end.
TEST_F(SettingsFileTest, AnythingButARegularFileFailsAtTheOpening) {
  ASSERT_EQ(::mkfifo("PELTARO.CFG", 0600), 0);
  expectFailure(FailureKind::AccessError, "open");
  fs::remove("PELTARO.CFG");
  // Loading opens without O_NOFOLLOW, unlike saving, so here it is the device behind the link that
  // has to be refused.
  fs::create_symlink("/dev/zero", "PELTARO.CFG");
  expectFailure(FailureKind::AccessError, "open");
}

// Leading blanks and tabs are dropped, but at the end only blanks are, so "A  B" keeps the tab
// after it. A closing quote ends its item even with no separator behind it: "AB" in quotes
// followed by CD is two items. Without a closing quote the item runs to the end of the text, line
// ends included. Bytes 0 are dropped in both forms.
TEST(ReadTextItemTest, ReadsQuotedAndUnquotedItems) {
  struct Case {
    std::string_view text;
    std::vector<std::string> items;
  } cases[] = {
      // Unquoted: up to a comma or a line end, trimmed.
      {"GUEST USER\r\n", {"GUEST USER"}},
      {"\r\n", {""}},
      {"   GUEST\r\n", {"GUEST"}},
      {"GUEST   \r\n", {"GUEST"}},
      {"\t A  B \t  \r\n", {"A  B \t"}},
      {"O\"BRIEN\r\n", {"O\"BRIEN"}},
      {"DOE, JOHN\r\n", {"DOE", "JOHN"}},
      {"A,,B", {"A", "", "B"}},
      {"A\0B\r\n"sv, {"AB"}},
      {"A\nB\rC\r\n", {"A", "B", "C"}},
      {"AB\x1a"
       "CD\r\n",
       {"AB"}},
      // Quoted: up to the next quote, line ends and commas included.
      {"\"A,B\"\r\nC", {"A,B", "C"}},
      {"\"AB\"CD\r\n", {"AB", "CD"}},
      {"\"AB\"   ,CD", {"AB", "CD"}},
      {"  \" AB \"  \r\n", {" AB "}},
      {"\"A\r\nB\0C\r\n"sv, {"A\r\nBC\r\n"}},
      {"\"\"\r\n", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextReader reader = TextReader::overText(std::string(c.text));
    for (const std::string& item : c.items) EXPECT_EQ(readTextItem(reader), item);
    try {
      // One read more than the listed items must fail, which shows that a final line end closes
      // the last item and does not begin an empty one.
      readTextItem(reader);
      ADD_FAILURE() << "an item too many";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::InputPastEnd);
    }
  }
}

}  // namespace
}  // namespace peltaro

/*
 * Tests the sample command by calling it in this process with string streams in place of the two
 * outputs, so that exit code, reports and complaints can be checked apart. The last two tests also
 * start the built program through a shell, and there the order counts: make the sample, write the
 * settings with CONFIG, run the update, then show record 3. Each test has a temporary directory of
 * its own, so no user file or settings file carries over to another.
 */
#include "tools/sample/sample_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "tools/sample/record_report.h"
#include "tools/sample/sample_user_file.h"

namespace peltaro {
namespace {

using harness::readFile;
using harness::TempDir;

struct Outcome {
  int exitCode;
  std::string output;
  std::string errors;
};

// The arguments leave out the program name, as runSampleCommand expects.
Outcome runSample(const std::vector<std::string>& arguments) {
  std::ostringstream output;
  std::ostringstream errors;
  const int exitCode = runSampleCommand(arguments, output, errors);
  return {exitCode, output.str(), errors.str()};
}

TEST(SampleCommand, RefusesWhatItCannotDo) {
  TempDir dir;
  // The cases below rest on this file: its four records make 5 the first number past the end, and
  // its being there is what the last case, a second make, must run into.
  ASSERT_EQ(makeSample(dir.path()), MakeOutcome::Written);
  const std::string file = (dir / "USERS.DAT").string();
  const std::string missing = (dir / "NONE.DAT").string();
  // The exit code tells the two kinds of refusal apart. "3x" is no number and counts as misuse; 0,
  // 5 and -1 are numbers, so the file is opened and the request fails on its record count.
  // /dev/zero is refused for what it is, before its size or record 2 comes into play.
  struct {
    std::vector<std::string> arguments;
    int exitCode;
    // Searched for within the error text, since several messages go on with the whole usage or
    // more detail.
    std::string errors;  // a part of what it says
  } const cases[] = {
      // Command lines it does not know.
      {{}, kSampleMisused, "usage: peltaro-sample make DIR"},
      {{"make"}, kSampleMisused, "usage:"},
      {{"make", "a", "b"}, kSampleMisused, "usage:"},
      {{"show"}, kSampleMisused, "usage:"},
      {{"show", file, "1", "2"}, kSampleMisused, "usage:"},
      {{"draw", file}, kSampleMisused, "usage:"},
      {{"show", file, "x"}, kSampleMisused, "record number expected, not x"},
      {{"show", file, "3x"}, kSampleMisused, "record number expected, not 3x"},
      {{"show", file, "99999999999"}, kSampleMisused, "record number expected"},
      // Records the file does not have.
      {{"show", file, "0"}, kSampleFailed, "has no record 0; it holds 4 whole records"},
      {{"show", file, "5"}, kSampleFailed, "has no record 5; it holds 4 whole records"},
      {{"show", file, "-1"}, kSampleFailed, "has no record -1"},
      // Files it cannot read or must not replace.
      {{"show", missing}, kSampleFailed, "show: Path not found: " + missing},
      {{"show", dir.path().string()}, kSampleFailed, dir.path().string() + " is no regular file"},
      {{"show", "/dev/zero", "2"}, kSampleFailed, "/dev/zero is no regular file"},
      {{"make", dir.path().string()}, kSampleFailed, file + " exists already"},
  };
  for (const auto& c : cases) {
    std::string trace;
    // Joined only to name the failing case; the command gets the arguments as separate strings.
    for (const std::string& argument : c.arguments) trace += argument + " ";
    SCOPED_TRACE(trace);
    const Outcome outcome = runSample(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_NE(outcome.errors.find(c.errors), std::string::npos) << outcome.errors;
    // A refused call leaves standard output empty, so a script that reads it never takes a
    // complaint for a report.
    EXPECT_EQ(outcome.output, "");
  }
  // Asking to show a missing file must not have made one.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// Usage asked for is an answer, not a complaint: standard output, status 0.
TEST(SampleCommand, TheUsageAndTheVersionAskedForGoToStandardOutput) {
  // Compared in full, unlike the refusals above: one stream holds exactly the text and the other
  // stays empty.
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string output;
    std::string errors;
  } cases[] = {
      {{"--help"}, kSampleSucceeded, kSampleUsage, ""},
      {{"--version"},
       kSampleSucceeded,
       std::string("peltaro-sample ") + PELTARO_VERSION + "\n",
       ""},
      // Anything with them is a wrong command line.
      {{"--help", "make"}, kSampleMisused, "", kSampleUsage},
      {{"show", "--version"},
       kSampleFailed,
       "",
       "peltaro-sample: show: Path not found: --version\n"},
  };
  for (const auto& c : cases) {
    // front() needs at least one argument, which each case here has.
    SCOPED_TRACE(c.arguments.front());
    const Outcome outcome = runSample(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(outcome.errors, c.errors);
  }
}

TEST(SampleCommand, ShowWithoutANumberShowsEveryRecordThenAPartialTail) {
  TempDir dir;
  ASSERT_EQ(runSample({"make", dir.path().string()}).exitCode, kSampleSucceeded);
  {
    // The inner block closes the stream, and so writes its bytes out, before the file is shown.
    // Appending keeps the sample's records in front.
    std::ofstream tail(dir / "USERS.DAT", std::ios::binary | std::ios::app);
    tail << "partial";
  }
  const Outcome outcome = runSample({"show", (dir / "USERS.DAT").string()});
  EXPECT_EQ(outcome.exitCode, kSampleSucceeded);
  const std::vector<UserRecord> records = sampleRecords();
  std::string expected;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The newline added to each report is the blank line between records; after the last one it
    // separates the note on the partial record, "partial" being 7 bytes long.
    expected += describeRecord(records[i], static_cast<std::int32_t>(i + 1)) + "\n";
  }
  expected +=
      "7 bytes follow the last whole record: a partial record, which the update run takes as "
      "the end of the file\n";
  EXPECT_EQ(outcome.output, expected);
  EXPECT_EQ(outcome.errors, "");
}

// The README's walk-through: make the sample, configure by script, run the
// update, show the guest's record.
TEST(SampleCommand, TheGuestRecordAfterAConfigurationAndAnUpdateRun) {
  TempDir dir;
  const Outcome made = runSample({"make", dir.path().string()});
  ASSERT_EQ(made.exitCode, kSampleSucceeded) << made.errors;
  EXPECT_EQ(made.output, "Wrote " + (dir / "USERS.DAT").string() +
                             ": 4 records, the guest (real name Guest) is record 3.\n");
  // Taken after make and before the update, so that the bytes around the guest's record can be
  // compared at the end.
  const std::string before = readFile(dir / "USERS.DAT");

  // The program is told no directory: "users.dat" and PELTARO.CFG are found in the one it runs in,
  // so each shell command changes there first.
  const std::string cd = "cd " + harness::shellQuote(dir.path().string()) + " && ";
  const std::string peltaro = harness::shellQuote(PELTARO_BINARY);
  // setsid: no controlling terminal, so nothing reaches the tester's screen.
  const auto configured = harness::runCommand(
      {"setsid", "-w", "sh", "-c",
       cd + "printf 'users.dat\\nguest\\n60\\n100\\nsecret\\ny' | " + peltaro + " CONFIG"});
  ASSERT_EQ(configured.exitCode, 0);
  // The update run has only this file to go by, so its exact text is checked before that run:
  // names in capitals, numbers with a space on either side, CRLF after each line.
  ASSERT_EQ(readFile(dir / "PELTARO.CFG"), "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nSECRET\r\n");
  const auto updated =
      harness::runCommand({"setsid", "-w", "sh", "-c", cd + peltaro + " < /dev/null"});
  ASSERT_EQ(updated.exitCode, 0);
  // Exit code 0 alone would not show that the run got to its end, so the closing text is looked
  // for too.
  ASSERT_NE(updated.output.find(harness::kAllDone), std::string::npos) << updated.output;

  const Outcome shown = runSample({"show", (dir / "USERS.DAT").string(), "3"});
  EXPECT_EQ(shown.exitCode, kSampleSucceeded);
  // The answers typed above, as the record stores them: time left 60 is 3C 00 and credits 100 are
  // 64 00 00 00, both low byte first, and the password is the capitals from the settings file.
  EXPECT_EQ(shown.output,
            "Record 3 (file bytes 3134-4700)\n"
            "offset  field                     value                     stored\n"
            "    37  real name                 \"Guest\"                   length 5\n"
            "    74  password                  \"SECRET\"                  length 6\n"
            "   417  time left                 60                        3C 00\n"
            "   427  fixed, update sets 1      1                         01 00\n"
            "   435  fixed, update sets 0      0                         00 00\n"
            "   437  fixed, update sets 0      0                         00 00\n"
            "   439  fixed, update sets 0      0                         00 00\n"
            "   441  fixed, update sets 0      0                         00 00\n"
            "   446  fixed, update sets 0      0                         00\n"
            "  1551  credits                   100                       64 00 00 00\n"
            "  1555  fixed, update sets 0      0                         00 00\n"
            "  1557  fixed, update sets 0      0                         00 00\n");
  // Nothing outside the guest's record moved.
  const std::string after = readFile(dir / "USERS.DAT");
  // Checked first, so that the two parts compared below cover the same bytes in both files.
  ASSERT_EQ(after.size(), before.size());
  // Records count from 1 and bytes from 0: record 3 starts at 2 * 1567 = 3134, and the part after
  // it at 4701.
  const std::size_t guestStart = (kSampleGuestRecord - 1) * kUserRecordSize;
  EXPECT_EQ(after.substr(0, guestStart), before.substr(0, guestStart));
  EXPECT_EQ(after.substr(guestStart + kUserRecordSize),
            before.substr(guestStart + kUserRecordSize));
}

// The README's and the manual page's example of a single-precision number,
// taken from their text and run through the dialogue, the settings file and
// the update run; the summary it passes shows no path, as the README says.
TEST(SampleCommand, TheDocumentedSinglePrecisionExampleIsWhatTheProgramDoes) {
  // "`123456789` is shown as `1.234568E+08` and stored as `123456800`", the
  // sentence's line breaks allowed.
  std::string readme = readFile(PELTARO_SOURCE_DIR "/README.md");
  // One space for each line break keeps the text's length and lets the searches below match a
  // sentence that wraps.
  std::replace(readme.begin(), readme.end(), '\n', ' ');
  const auto shownAs = readme.find("` is shown as `");
  ASSERT_NE(shownAs, std::string::npos);
  // `shownAs` is at the backtick that closes the typed number, so the search back starts one
  // before it and finds the opening one.
  const auto typedAt = readme.rfind('`', shownAs - 1) + 1;
  const std::string typed = readme.substr(typedAt, shownAs - typedAt);
  const auto shownAt = shownAs + std::string_view("` is shown as `").size();
  const auto shownEnd = readme.find('`', shownAt);
  const std::string shown = readme.substr(shownAt, shownEnd - shownAt);
  const std::string_view storedAs = "` and stored as `";
  // `shownEnd` is at a closing backtick, which is also the first character of `storedAs`: the
  // stored number must follow directly, not somewhere later in the text.
  ASSERT_EQ(readme.compare(shownEnd, storedAs.size(), storedAs), 0);
  const auto storedAt = shownEnd + storedAs.size();
  const std::string stored = readme.substr(storedAt, readme.find('`', storedAt) - storedAt);
  // The manual page is searched as it is, without joining lines or backticks, so there the example
  // has to stand on a single line.
  EXPECT_NE(readFile(PELTARO_SOURCE_DIR "/doc/peltaro.1")
                .find(typed + " is shown as " + shown + " and stored as " + stored),
            std::string::npos);

  TempDir dir;
  ASSERT_EQ(runSample({"make", dir.path().string()}).exitCode, kSampleSucceeded);
  const std::string cd = "cd " + harness::shellQuote(dir.path().string()) + " && ";
  const std::string peltaro = harness::shellQuote(PELTARO_BINARY);
  // The number becomes part of printf's format inside single quotes, which suits plain digits; a
  // percent sign, backslash or quote would change what is typed. The final y answers the question
  // after the form.
  const auto configured = harness::runCommand({"setsid", "-w", "sh", "-c",
                                               cd + "printf 'users.dat\\nguest\\n60\\n" + typed +
                                                   "\\nsecret\\ny' | " + peltaro + " CONFIG"});
  ASSERT_EQ(configured.exitCode, 0);
  const auto summary = configured.output.find("Guest Users Name :");
  const auto question = configured.output.find(harness::kQuestion);
  // A summary that was not found is npos, the largest value, so this fails for a missing one as
  // well as for one after the question.
  ASSERT_LT(summary, question) << configured.output;
  const std::string summaryText = configured.output.substr(summary, question - summary);
  const auto credits = summaryText.find("Set Guest's CREDIT's to :");
  ASSERT_NE(credits, std::string::npos) << summaryText;
  const std::string creditsLine =
      summaryText.substr(credits, summaryText.find("\r\n", credits) - credits);
  // The number is shown with a space on either side, so the leading space here also rules out
  // extra digits in front of it.
  EXPECT_TRUE(creditsLine.ends_with(" " + shown + " ")) << creditsLine;
  EXPECT_EQ(summaryText.find("USERS.DAT"), std::string::npos) << summaryText;
  // The settings hold the shown form, not the typed one. That is where the last digits go:
  // 123456789 is saved as 1.234568E+08, which the update run reads back as 123456800.
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"),
            "USERS.DAT\r\nGUEST\r\n 60 \r\n " + shown + " \r\nSECRET\r\n");

  const auto updated =
      harness::runCommand({"setsid", "-w", "sh", "-c", cd + peltaro + " < /dev/null"});
  ASSERT_NE(updated.output.find(harness::kAllDone), std::string::npos) << updated.output;
  const Outcome record = runSample({"show", (dir / "USERS.DAT").string(), "3"});
  const auto field = record.output.find("  1551  credits ");
  ASSERT_NE(field, std::string::npos) << record.output;
  // Splitting at blanks works for this row because its field name is one word: "1551", "credits",
  // then the value. A name such as "time left" would put its second word into `value`.
  std::istringstream line(record.output.substr(field));
  std::string offset, name, value;
  line >> offset >> name >> value;
  EXPECT_EQ(value, stored) << record.output;
}

}  // namespace
}  // namespace peltaro

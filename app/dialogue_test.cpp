#include "app/dialogue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/builtin_form.h"
#include "testing/program_fixture.h"
#include "tests/harness/screen_texts.h"

namespace peltaro {
namespace {

using testing::ProgramRun;
using testing::WorkingDirectory;

constexpr Key kEnter = Key::character(13);

void typeLine(MemoryDevice& device, std::string_view text) {
  device.typeText(text);
  device.pressKey(kEnter);
}

void typeFields(MemoryDevice& device, std::string_view path, std::string_view name,
                std::string_view time, std::string_view credits, std::string_view password) {
  for (std::string_view field : {path, name, time, credits, password}) typeLine(device, field);
}

// The dialogue in a directory of its own with an empty user file, its
// answers read from redirected `input` and its output redirected too.
struct AnswerFileRun {
  explicit AnswerFileRun(std::string_view input) {
    harness::writeFile(dir / "USERS.DAT", "");
    run.device.feedInput(input);
    run.run("CONFIG");
  }
  WorkingDirectory dir;
  ProgramRun run{/*outputIsConsole=*/false, /*inputIsConsole=*/false};
};

TEST(PathCompletion, FollowsTheThreeRules) {
  struct Case {
    std::string_view entered, stored;
  } cases[] = {
      {"c:\\host\\users.dat", "C:\\HOST\\USERS.DAT"},
      {"c:\\host\\", "C:\\HOST\\USERS.DAT"},
      {"c:\\host", "C:\\HOST\\USERS.DAT"},
      {"C:", "C:\\USERS.DAT"},
      {"", "\\USERS.DAT"},
      {"d:\\data\\people.dat", "D:\\DATA\\PEOPLE.DAT"},
      {"c:\\mydat", "C:\\MYDAT"},
      {"/home/host", "/HOME/HOST/USERS.DAT"},
      {"/home/host/", "/HOME/HOST/USERS.DAT"},
      {"data", "DATA\\USERS.DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(completePath(c.entered), c.stored) << c.entered;
}

// One script, from each kind of input: the keys typed on the terminal, and
// redirected lines (LF, CR LF, a backspace among the bytes). The answers
// after the password's line end have a test of their own below.
TEST(Dialogue, AWholePassSavesWhatWasTypedFromEachKindOfInput) {
  const struct {
    const char* name;
    bool redirected;
    std::string input;
    std::string settings;
    std::string echoed;  // the entries as redirected output shows them
  } cases[] = {
      {"typed keys", false, "host\rguest user\r60\r100\rsecret\ry",
       "HOST\\USERS.DAT\r\nGUEST USER\r\n 60 \r\n 100 \r\nSECRET\r\n", ""},
      {"redirected lines", true, "host\nguest user\r\n60\n100\nab\bc\ny",
       "HOST\\USERS.DAT\r\nGUEST USER\r\n 60 \r\n 100 \r\nAC\r\n",
       "host\r\nguest user\r\n60\r\n100\r\nac\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingDirectory dir;
    std::filesystem::create_directory(dir / "host");
    harness::writeFile(dir / "host" / "users.dat", "");
    ProgramRun run(/*outputIsConsole=*/!c.redirected, /*inputIsConsole=*/!c.redirected);
    if (c.redirected) {
      run.device.feedInput(c.input);
    } else {
      run.device.typeText(c.input);
    }
    run.run("CONFIG");

    EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"), c.settings);
    const std::string saved = harness::kSavedLine;
    if (c.redirected) {
      EXPECT_NE(run.device.output().find(saved), std::string::npos);
      EXPECT_NE(run.device.output().find(c.echoed), std::string::npos);
    } else {
      EXPECT_EQ(run.row(1), "");
      EXPECT_EQ(run.row(2), saved);
      EXPECT_EQ(run.console.attribute(), 0x07);
      EXPECT_EQ(run.console.screen().cursorRow(), 5);
    }
  }
}

TEST(Dialogue, TheSummaryLinesUpTheValues) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  ProgramRun run;
  typeFields(run.device, "users.dat", "guest", "-3", "100", "pw");
  run.run("CONFIG");  // the script ends at the question, which ends the run
  EXPECT_EQ(run.row(3), "Guest Users Name :" + std::string(31, ' ') + "GUEST");
  EXPECT_EQ(run.row(4), "Set Guest's Time Left to :" + std::string(22, ' ') + "-3");
  EXPECT_EQ(run.row(5), "Set Guest's CREDIT's to :" + std::string(24, ' ') + "100");
  EXPECT_EQ(run.row(6), "Set the Guest's PASSWORD to :" + std::string(20, ' ') + "PW");
  EXPECT_EQ(run.row(9), harness::kQuestion);  // the trailing blank is cut by row()
  EXPECT_EQ(run.console.screen().at(9, 1).attribute, 0x0D);
  EXPECT_EQ(run.console.screen().at(3, 1).attribute, 0x0A);
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

TEST(Dialogue, DecliningStartsOverWithAnEmptyForm) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  ProgramRun run;
  typeFields(run.device, "users.dat", "first", "1", "2", "a");
  run.device.typeText("n");
  typeFields(run.device, "users.dat", "second", "3", "4", "b");
  run.device.pressKey(Key::character(3));  // Ctrl-C at the question confirms
  run.run("config");
  EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"), "USERS.DAT\r\nSECOND\r\n 3 \r\n 4 \r\nB\r\n");
}

TEST(Dialogue, BadNumbersAreAskedAgainBelowTheField) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  ProgramRun run;
  typeLine(run.device, "users.dat");
  typeLine(run.device, "guest");
  typeLine(run.device, "12abc");  // time left, row 14
  typeLine(run.device, "1E39");   // asked again at row 17
  typeLine(run.device, "60");     // and at row 21
  // Credits go to their own row again; a break there ends the run.
  run.device.pressKey(Key::character(3));
  run.device.typeText("x");
  run.run("CONFIG");
  // The messages overwrite the form's rows from column 1 on.
  EXPECT_EQ(run.row(16).substr(0, 16), "Redo from start\xB0");
  EXPECT_EQ(run.row(17).substr(0, 4), "1E39");
  EXPECT_EQ(run.row(19).substr(0, 9), "Overflow\xB0");
  EXPECT_EQ(run.row(20).substr(0, 15), "Redo from start");
  EXPECT_EQ(run.row(21).substr(0, 2), "60");
  EXPECT_EQ(run.row(17).substr(46, 7), "*Break*");
}

TEST(Dialogue, AMissingUserFileEndsAtOnce) {
  WorkingDirectory dir;
  ProgramRun run;
  typeLine(run.device, "c:\\nowhere\\");
  run.run("CONFIG");
  EXPECT_EQ(run.row(2), std::string(harness::kUserFileScreenStart) +
                            "C:\\NOWHERE\\USERS.DAT where you specified......");
  EXPECT_EQ(run.device.keysLeft(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

TEST(Dialogue, BreakInAFieldEndsWithoutSaving) {
  WorkingDirectory dir;
  harness::writeFile(dir / "PELTARO.CFG", "old");
  ProgramRun run;
  run.device.typeText("abc");
  run.device.pressKey(Key::character(3));
  run.device.typeDuringPause("yy");  // dropped: the operator may still be typing
  run.device.pauseTyping();
  run.device.typeText("x");  // the key that answers "Hit any key"
  EXPECT_EQ(run.run("CONFIG").signal, 0);
  EXPECT_EQ(run.device.keysLeft(), 0u);
  EXPECT_EQ(run.row(8).substr(46, 10), "abc*Break*");
  EXPECT_EQ(run.row(9).substr(0, 31), harness::kHitAnyKey);
  EXPECT_EQ(run.console.screen().cursorRow(), 10);
  EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"), "old");
}

TEST(Dialogue, BreakWithRedirectedOutputNeitherPromptsNorWaits) {
  WorkingDirectory dir;
  ProgramRun run(/*outputIsConsole=*/false);
  run.device.typeText("abc");
  run.device.pressKey(Key::character(3));
  run.run("CONFIG");
  EXPECT_EQ(run.device.output(), "*Break*");
}

// An empty name and a password the record cannot hold are refused in place:
// the bell sounds once for each, the field is asked again at its own place,
// and what is saved is what was typed then.
TEST(Dialogue, RefusesAnEmptyNameAndALongPasswordInPlace) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  ProgramRun run;
  typeLine(run.device, "users.dat");
  typeLine(run.device, "");  // refused
  typeLine(run.device, "guest");
  typeLine(run.device, "60");
  typeLine(run.device, "100");
  typeLine(run.device, std::string(21, 'p'));  // refused
  typeLine(run.device, std::string(20, 'q'));
  run.device.typeText("y");
  EXPECT_EQ(run.run("CONFIG").signal, 0);
  EXPECT_EQ(run.device.bells(), 2);
  EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"),
            "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\n" + std::string(20, 'Q') + "\r\n");
}

// A refused entry is taken off the screen again, even where it ran over the
// box onto the form: the form's cells come back as they were drawn.
TEST(Dialogue, ARefusedEntryLeavesTheFormAsDrawn) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  ProgramRun run;
  typeFields(run.device, "users.dat", "guest", "60", "100", std::string(40, 'p'));
  run.run("CONFIG");  // the script ends while the password is asked again

  MemoryDevice formDevice;
  TextConsole form(formDevice);
  form.clearScreen();
  drawImage(form, builtInForm(), 0);
  for (int row = 20; row <= 21; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(run.console.screen().at(row, column), form.screen().at(row, column))
          << row << "," << column;
    }
  }
  EXPECT_EQ(run.device.bells(), 1);
  EXPECT_EQ(run.console.screen().shownRow(), 20);
  EXPECT_EQ(run.console.screen().shownColumn(), 47);
}

// A terminal that cannot address the cursor: each entry is asked with the
// form's label, and the line the terminal has echoed is not written again.
// Where standard input is no terminal (a file), the line is still written.
TEST(Dialogue, PlainLinesPromptEachEntryWithTheFormsLabel) {
  for (const bool echoed : {true, false}) {
    SCOPED_TRACE(echoed);
    WorkingDirectory dir;
    harness::writeFile(dir / "USERS.DAT", "");
    ProgramRun run(/*outputIsConsole=*/false, /*inputIsConsole=*/false);
    run.device.setShowsColourText(false);
    run.device.setPlainLines(echoed ? MemoryDevice::Echo::ByTerminal : MemoryDevice::Echo::None);
    run.device.feedInput("users.dat\nguest\n60\n100\npw\ny");
    run.run("CONFIG");
    EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"),
              "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n");
    const auto line = [echoed](std::string_view typed) {
      return echoed ? std::string() : std::string(typed) + "\r\n";
    };
    const std::string expected =
        "Unsupported Video Mode\r\n"
        "Enter path to your USERS.DAT file       : " +
        line("users.dat") + "Enter the REAL NAME of the guest user   : " + line("guest") +
        "Reset the guest users 'time left' to?   : " + line("60") +
        "How many CREDITS should the guest get?  : " + line("100") +
        "Set the guest users password to?        : " + line("pw") + "\r\n\r\nGuest Users Name :";
    EXPECT_EQ(run.device.output().substr(0, expected.size()), expected);
  }
}

// The answer read from redirected input is the byte after the password's
// line end: in an answer file of CR LF lines, as the host's own system writes
// them, the LF, which confirms. A bare LF is one line end, and the byte after
// it the answer; an "n" there starts the next pass with the byte after it.
// An LF CR pair is one line end as well, and the answer follows its CR.
TEST(Dialogue, RedirectedAnswerIsTheByteAfterThePasswordsLineEnd) {
  struct Case {
    std::string_view input;
    std::string_view saved;
  } cases[] = {
      {"users.dat\r\nguest\r\n60\r\n100\r\nsecret\r\n",
       "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nSECRET\r\n"},
      {"users.dat\nfirst\n1\n2\na\nnusers.dat\nsecond\n3\n4\nb\ny",
       "USERS.DAT\r\nSECOND\r\n 3 \r\n 4 \r\nB\r\n"},
      {"users.dat\n\rguest\n\r60\n\r100\n\rsecret\n\ry",
       "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nSECRET\r\n"},
      {"users.dat\n\rfirst\n\r1\n\r2\n\ra\n\rnusers.dat\n\rsecond\n\r3\n\r4\n\rb\n\ry",
       "USERS.DAT\r\nSECOND\r\n 3 \r\n 4 \r\nB\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    AnswerFileRun answers(c.input);
    EXPECT_EQ(harness::readFile(answers.dir / "PELTARO.CFG"), c.saved);
  }
}

// An answer file's lines have fixed places: from redirected input every entry
// is taken as read, even one the update run will refuse (which it does with
// its own message), so that no later line shifts into the wrong field.
TEST(Dialogue, RedirectedEntriesAreTakenAsRead) {
  struct Case {
    std::string_view name, time, credits, password, saved;
  } cases[] = {
      {"", "60", "100", "secret", "USERS.DAT\r\n\r\n 60 \r\n 100 \r\nSECRET\r\n"},
      {"   ", "60", "100", "secret", "USERS.DAT\r\n   \r\n 60 \r\n 100 \r\nSECRET\r\n"},
      {"guest", "60", "100", "abcdefghijklmnopqrstu",
       "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nABCDEFGHIJKLMNOPQRSTU\r\n"},
      {"guest", "70000", "3000000000", "secret",
       "USERS.DAT\r\nGUEST\r\n 70000 \r\n 3E+09 \r\nSECRET\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    WorkingDirectory dir;
    harness::writeFile(dir / "USERS.DAT", "");
    ProgramRun run(/*outputIsConsole=*/true, /*inputIsConsole=*/false);
    std::string input = "users.dat\n";
    for (std::string_view line : {c.name, c.time, c.credits, c.password}) {
      input.append(line).append("\n");
    }
    run.device.feedInput(input + "y");
    run.run("CONFIG");
    EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"), c.saved);
    EXPECT_EQ(run.device.bells(), 0);
  }
}

// What the update run refuses is refused at the terminal too: a name that
// the settings file gives back empty (blanks alone, or an empty quoted text).
TEST(Dialogue, RefusesANameThatReadsBackEmpty) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  ProgramRun run;
  typeLine(run.device, "users.dat");
  typeLine(run.device, "   ");
  typeLine(run.device, "\"\"");
  for (std::string_view line : {"guest", "60", "100", "secret"}) typeLine(run.device, line);
  run.device.typeText("y");
  run.run("CONFIG");
  EXPECT_EQ(run.device.bells(), 2);
  EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"),
            "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nSECRET\r\n");
}

// Time left is a 16-bit and credits a 32-bit integer of the record after
// rounding, of the value the settings file gives back. At the terminal a value
// they cannot hold is answered as a number too large: "Overflow", "Redo from
// start" and a new entry, where 7 is typed.
TEST(Dialogue, NumbersTheRecordCannotHoldAreAskedAgain) {
  struct Case {
    FormBox field;
    std::string_view typed;
    std::string_view saved;  // the item saved: the typed value where held, else the 7
  } cases[] = {
      {FormBox::TimeLeft, "32767.4", " 32767.4 "},
      {FormBox::TimeLeft, "32767.5", " 7 "},
      {FormBox::TimeLeft, "-32768.5", "-32768.5 "},
      {FormBox::TimeLeft, "-32769", " 7 "},
      {FormBox::TimeLeft, "70000", " 7 "},
      {FormBox::Credits, "2147483000", " 2.147483E+09 "},
      {FormBox::Credits, "2147483520", " 7 "},  // given back as 2.147484E+09
      {FormBox::Credits, "-2147483000", "-2.147483E+09 "},
      {FormBox::Credits, "-2147483648", " 7 "},  // given back as -2.147484E+09
      // The last ones that pass, shown as 2.147483E+09 (the halfway point
      // between two single-precision numbers goes to the even one).
      {FormBox::Credits, "2147483456", " 2.147483E+09 "},
      {FormBox::Credits, "2147483457", " 7 "},
      {FormBox::Credits, "-2147483456", "-2.147483E+09 "},
      {FormBox::Credits, "-2147483457", " 7 "},
      {FormBox::Credits, "3000000000", " 7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    WorkingDirectory dir;
    harness::writeFile(dir / "USERS.DAT", "");
    ProgramRun run;
    typeLine(run.device, "users.dat");
    typeLine(run.device, "guest");
    for (FormBox field : {FormBox::TimeLeft, FormBox::Credits}) {
      typeLine(run.device, field == c.field ? c.typed : "1");
      if (field == c.field && c.saved == " 7 ") typeLine(run.device, "7");
    }
    typeLine(run.device, "secret");
    run.device.typeText("y");
    run.run("CONFIG");
    const std::string number(c.saved);
    const bool time = c.field == FormBox::TimeLeft;
    EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"),
              "USERS.DAT\r\nGUEST\r\n" + (time ? number : " 1 ") + "\r\n" +
                  (time ? " 1 " : number) + "\r\nSECRET\r\n");
  }
}

// Only the answer belongs to a pass; the settings stay as the last pass left
// them until they are typed again, so a failure before the new path is in
// names the path of the pass before.
TEST(Dialogue, ANewPassKeepsTheLastPassesValuesUntilTyped) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  ProgramRun run(/*outputIsConsole=*/true, /*inputIsConsole=*/false);
  run.device.feedInput("users.dat\rguest\r60\r100\rpw\rn");
  run.run("CONFIG");
  EXPECT_EQ(run.row(2), harness::kUserFileScreen);
  EXPECT_EQ(run.program.settings().realName, "GUEST");
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

TEST(Dialogue, RedirectedInputRunningOutEndsWithoutSaving) {
  for (std::string_view input : {"users.dat\nguest\n", "users.dat\nguest\n60\n100\npw\n"}) {
    SCOPED_TRACE(input);
    AnswerFileRun answers(input);
    EXPECT_FALSE(std::filesystem::exists(answers.dir / "PELTARO.CFG"));
  }
}

// Answers that end in a field show the user-file screen, and under it the
// field they ended before, in the output as on the screen.
TEST(Dialogue, AnswersEndingInAFieldNameTheFieldUnderTheScreen) {
  const struct {
    std::string_view input;
    std::string_view path;  // as the screen names it: empty before it is read
    std::string_view field;
  } cases[] = {
      {"", "", "the user file's path"},
      {"users.dat", "", "the user file's path"},
      {"users.dat\n", "USERS.DAT", "the real name"},
      {"users.dat\nguest\n", "USERS.DAT", "the time left"},
      // A number asked again after "Redo from start" is still the same one.
      {"users.dat\nguest\nabc\n", "USERS.DAT", "the time left"},
      {"users.dat\nguest\n60\n", "USERS.DAT", "the credits"},
      {"users.dat\nguest\n60\n100\n", "USERS.DAT", "the password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    AnswerFileRun answers(c.input);
    const std::string screen = std::string("\r\n") + harness::kUserFileScreenStart +
                               std::string(c.path) + " where you specified......\r\n";
    EXPECT_TRUE(answers.run.device.output().ends_with(screen + "The answers ended before " +
                                                      std::string(c.field) + ".\r\n\r\n\r\n"))
        << answers.run.device.output();
  }
}

}  // namespace
}  // namespace peltaro

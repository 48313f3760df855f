#include "app/dialogue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "app/builtin_form.h"
#include "app/number_entry.h"
#include "app/program.h"
#include "app/upper_case.h"
#include "number_text/number_text.h"
#include "platform/dos_path.h"
#include "platform/regular_file.h"
#include "platform/system_call.h"
#include "settings/settings_file.h"
#include "settings/settings_items.h"
#include "settings/settings_rules.h"
#include "userfile/user_file.h"

namespace peltaro {
namespace {

// The colours each of the form's boxes is typed in, in FormBox order.
struct FieldColours {
  int foreground;
  int background;
};
constexpr FieldColours kFieldColours[] = {{12, 4}, {11, 3}, {15, 7}, {9, 1}, {10, 2}};
static_assert(std::size(kFieldColours) == static_cast<std::size_t>(FormBox::Password) + 1);
// The boxes ask for the settings items in their order.
static_assert(std::size(kSettingsItems) == std::size(kFieldColours));

// Readies `field` for typing: its colours and the print position at its start.
void goToField(TextConsole& console, FormBox field) {
  const FieldColours& colours = kFieldColours[static_cast<std::size_t>(field)];
  console.setColour(colours.foreground, colours.background);
  console.locate(formBoxRow(field), kFormBoxColumn);
  console.setInputEndCause("The answers ended before " +
                           std::string(kSettingsItems[static_cast<std::size_t>(field)].name) + ".");
  // Plain lines show no form, so each entry is asked with the form's label.
  if (console.outputIsPlainLines()) console.print(formBoxLabel(field));
}

// Reads a text field until `acceptable` holds. A refused entry is taken off
// the screen again, the bell sounds and the field is asked anew in place, so
// the form keeps its layout. Redirected input is taken as read: an answer
// file's lines have fixed places, and asking again would shift every later
// one; the update run refuses what it cannot use.
std::string readTextField(TextConsole& console, FormBox field,
                          const std::function<bool(const std::string&)>& acceptable) {
  for (;;) {
    goToField(console, field);
    const Screen before = console.screen();
    std::string line = console.readLine();
    if (!console.inputIsConsole() || acceptable(line)) return line;
    for (int index = 0; index < kScreenCells; ++index) {
      const Cell& cell = before.cells()[index];
      if (console.screen().cells()[index] != cell) {
        console.writeCell(index, cell.character, cell.attribute);
      }
    }
    console.bell();
  }
}

// Reads a number field; at the terminal a value that `fieldHolds` refuses is
// asked again as one too large, redirected input is taken as read.
float readNumberField(TextConsole& console, FormBox field,
                      const std::function<bool(float)>& fieldHolds) {
  goToField(console, field);
  return enterNumber(console, console.inputIsConsole() ? fieldHolds : nullptr);
}

// The user file must exist before anything else is asked. A FIFO must not
// block the check, and a directory is no user file.
void checkUserFileExists(const std::string& path) {
  const int fd = openRegularFile(resolveDosPath(path).c_str(), O_RDONLY);
  if (fd < 0) {
    const int error = errno;
    throw Failure(failureKindOf(FileStep::Open, error), "open", path,
                  openCause(path, "opened", error));
  }
  closeDescriptor(fd);
}

void showSummary(TextConsole& console, const GuestSettings& settings) {
  console.setColour(10, 0);
  console.clearScreen();
  console.printLine("");
  console.printLine("");
  console.print("Guest Users Name :");
  console.tabTo(50);
  console.printLine(settings.realName);
  console.print("Set Guest's Time Left to :");
  console.tabTo(49);
  console.printLine(printedItem(settings.timeLeft));
  console.print("Set Guest's CREDIT's to :");
  console.tabTo(49);
  console.printLine(printedItem(settings.credits));
  console.print("Set the Guest's PASSWORD to :");
  console.tabTo(50);
  console.printLine(settings.password);
  console.printLine("");
  console.printLine("");
  console.setColour(13);
  console.printLine("Is this OK (Y/n) ? : ");
}

std::string waitForAnswer(TextConsole& console) {
  for (;;) {
    std::string key = console.pollKey();
    if (!key.empty()) return key;
    console.idle();
  }
}

}  // namespace

std::string completePath(std::string_view entered) {
  std::string path = upperCase(entered);
  if (path.size() >= 3 && path.ends_with("DAT")) return path;
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
    return path + std::string(kUserFileName);
  }
  // A directory gets the separator it is written with, or the DOS one.
  const auto separator = path.find_last_of("\\/");
  return path + (separator == std::string::npos ? '\\' : path[separator]) +
         std::string(kUserFileName);
}

ModeEnding runDialogue(Program& program) {
  TextConsole& console = program.console();
  // Only the answer is a pass's own: each setting keeps the last pass's
  // value until it is typed again, and a failure screen names that.
  GuestSettings& settings = program.settings();
  program.armTrap(FailureScreen::UserFileScreen);
  console.clearScreen();
  drawImage(console, builtInForm(), 0);
  // The boxes and the summary's values stand where they are typed and read:
  // a terminal that cannot show them whole shows a notice instead.
  console.setLayout(ScreenLayout::Form);

  goToField(console, FormBox::UsersFilePath);
  settings.usersFilePath = completePath(console.readLine());
  checkUserFileExists(settings.usersFilePath);

  // What the update run refuses (an empty name, numbers its record's
  // integers cannot hold after rounding, a password its field cannot hold)
  // is not taken here, as the settings file gives it back.
  settings.realName = readTextField(console, FormBox::RealName, [](const std::string& name) {
    return usableRealName(readBackText(name));
  });
  settings.timeLeft = readNumberField(console, FormBox::TimeLeft, [](float value) {
    return usableTimeLeft(readBackNumber(value));
  });
  settings.credits = readNumberField(
      console, FormBox::Credits, [](float value) { return usableCredits(readBackNumber(value)); });
  settings.password = readTextField(console, FormBox::Password, usablePassword);
  settings.realName = upperCase(settings.realName);
  settings.password = upperCase(settings.password);

  showSummary(console, settings);
  if (upperCase(waitForAnswer(console)) == "N") return ModeEnding::chooseAgain();

  console.setColour(10);
  console.printLine("");
  console.printLine("Writing config file");
  saveSettings(settings);

  console.setColour(7, 0);
  console.clearScreen();
  console.setLayout(ScreenLayout::Lines);
  console.printLine("");
  console.printLine("All done!!!!   Thanks for using PELTARO, by Tambrelwicker");
  console.printLine("");
  console.printLine("");
  console.setColour(7, 0);
  return ModeEnding::finished();
}

}  // namespace peltaro

#include "app/update_run.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "app/guest_search.h"
#include "app/mode_choice.h"
#include "app/program.h"
#include "number_text/number_text.h"
#include "platform/termination.h"
#include "settings/settings_file.h"
#include "settings/settings_rules.h"
#include "userfile/length_prefixed_string.h"
#include "userfile/record_blocks.h"
#include "userfile/rounding.h"
#include "userfile/user_record.h"

namespace peltaro {
namespace {

void showBanner(TextConsole& console) {
  console.clearScreen();
  console.setColour(14);
  console.printLine("");
  // PELTARO_VERSION comes from the project's version in the top-level CMakeLists.
  console.print("- PELTARO v" PELTARO_VERSION " -  ");
  console.setColour(13);
  console.printLine("By Tambrelwicker");
}

// A number as the settings file holds it, without the blank of its sign.
std::string shown(float value) {
  std::string text = formatSingle(value);
  if (text.starts_with(' ')) text.erase(0, 1);
  return text;
}

// The range of one of the record's integers, "-32768 to 32767".
template <typename Integer>
std::string rangeOf() {
  return std::to_string(std::numeric_limits<Integer>::min()) + " to " +
         std::to_string(std::numeric_limits<Integer>::max());
}

// Settings that would damage the user file are refused before it is touched.
// Returns what is refused and why, if anything is.
std::optional<std::string> refusalOf(const GuestSettings& settings) {
  if (!usableRealName(settings.realName)) {
    return "The guest's real name in PELTARO.CFG is empty: no user record was changed.";
  }
  if (!usablePassword(settings.password)) {
    return "The guest's password in PELTARO.CFG is longer than " +
           std::to_string(kLongestPassword) + " characters: no user record was changed.";
  }
  if (!usableTimeLeft(settings.timeLeft)) {
    return "The guest's time left in PELTARO.CFG, " + shown(settings.timeLeft) +
           ", does not round into " + rangeOf<std::int16_t>() + ": no user record was changed.";
  }
  if (!usableCredits(settings.credits)) {
    return "The guest's credits in PELTARO.CFG, " + shown(settings.credits) +
           ", do not round into " + rangeOf<std::int32_t>() + ": no user record was changed.";
  }
  return std::nullopt;
}

void resetGuest(const GuestSettings& settings, UserRecord& record) {
  // Both conversions come first, so that a failing one leaves the record as read.
  const std::int16_t timeLeft = roundToInt16(settings.timeLeft);
  const std::int32_t credits = roundToInt32(settings.credits);
  encode(settings.password, recordField(record, kPasswordOffset, kPasswordSize));
  putInt16(record, kTimeLeftOffset, timeLeft);
  putInt32(record, kCreditsOffset, credits);
  putFixedFields(record);
}

}  // namespace

ModeEnding runUpdate(Program& program) {
  TextConsole& console = program.console();
  showBanner(console);
  console.setColour(12);
  console.printLine("");
  console.printLine("Reading the config file....");

  program.armTrap(FailureScreen::SettingsFileScreen);
  if (std::optional<Failure> failure = loadSettings(program.settings())) {
    return ModeEnding::failed(std::move(*failure));
  }
  if (auto refusal = refusalOf(program.settings())) {
    return ModeEnding::refused(std::move(*refusal));
  }
  console.setColour(11);
  console.printLine("Opening the Users.Dat file....");

  program.armTrap(FailureScreen::UserFileScreen);
  UserFile& file = program.userFile();
  file.open(program.settings().usersFilePath);
  console.setColour(9);
  console.printLine("Searching for the guest user....");

  UserRecord record{};
  UserFileSource source(file);
  const std::int32_t guest = findGuest(source, program.settings().realName, record);
  if (guest == 0) return ModeEnding::notFound();
  // From the last checkpoint on, the record's write, its sync and the success
  // line are not abandoned: a termination signal is held back until they are
  // done (without a terminal, or on one that only prints lines, it would
  // otherwise end the program between the write and its report). The program
  // dies of it once it has ended.
  const TerminationHold hold;
  endIfTerminationPending();
  console.setColour(6);
  console.printLine("Updating the guest user's account....");
  resetGuest(program.settings(), record);
  file.writeRecord(guest, record);
  // The success line below promises that the record is on disk.
  file.sync();
  file.close();

  console.setColour(15);
  console.printLine("");
  console.printLine("All done!!!!");
  return ModeEnding::finished();
}

}  // namespace peltaro

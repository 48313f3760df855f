#include "app/update_run.h"

#include "app/guest_search.h"
#include "app/mode_choice.h"
#include "app/program.h"
#include "platform/termination.h"
#include "settings/settings_file.h"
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
  console.print("- PELTARO v1.00 -  ");
  console.setColour(13);
  console.printLine("By Tambrelwicker");
}

// Settings that would damage the user file are refused before it is touched:
// an empty name would reset the first record without a name, and the
// password field holds no more than its capacity.
void refuseUnsafeSettings(Program& program) {
  const GuestSettings& settings = program.settings();
  if (settings.realName.empty()) {
    program.showRefusal(
        "The guest's real name in PELTARO.CFG is empty: no user record was changed.");
  }
  if (settings.password.size() > kPasswordSize - 1) {
    program.showRefusal(
        "The guest's password in PELTARO.CFG is longer than 20 characters: no user record was "
        "changed.");
  }
}

bool isGuest(std::span<const std::uint8_t> record, const GuestSettings& settings) {
  const auto realName = record.subspan(kRealNameOffset, kRealNameSize);
  return equalsUpperCased(decodedBytes(realName), settings.realName);
}

// Returns the number of the first record from the second on whose real name,
// upper-cased, is the configured one, with that record read into `record`;
// shows the not-found screen at the end.
std::int32_t findGuest(Program& program, UserRecord& record) {
  UserFile& file = program.userFile();
  UserFileSource source(file);
  RecordBlocks blocks(source);
  const std::string_view name = program.settings().realName;
  for (std::int32_t number = 2;;) {
    // Once per block: a pending signal waits at most one block's search.
    endIfTerminationPending();
    const std::span<const std::uint8_t> records = blocks.records(number);
    if (records.empty()) program.showFailureScreen(FailureScreen::NotFoundScreen);
    const std::size_t index = firstGuestIn(records, name);
    number += static_cast<std::int32_t>(index);
    if (index == records.size() / kUserRecordSize) continue;
    // Read again on its own just before its fields are set, so that a change
    // another program made to it since its block was read is not overwritten.
    file.readRecord(number, record);
    if (file.atEnd()) program.showFailureScreen(FailureScreen::NotFoundScreen);
    if (isGuest(record, program.settings())) return number;
    ++number;
  }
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

void runUpdate(Program& program) {
  TextConsole& console = program.console();
  showBanner(console);
  console.setColour(12);
  console.printLine("");
  console.printLine("Reading the config file....");

  program.armTrap(FailureScreen::SettingsFileScreen);
  program.settings() = loadSettings();
  refuseUnsafeSettings(program);
  console.setColour(11);
  console.printLine("Opening the Users.Dat file....");

  program.armTrap(FailureScreen::UserFileScreen);
  UserFile& file = program.userFile();
  file.open(program.settings().usersFilePath);
  console.setColour(9);
  console.printLine("Searching for the guest user....");

  UserRecord record{};
  const std::int32_t guest = findGuest(program, record);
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
  program.endProgram();
}

}  // namespace peltaro

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "settings/guest_settings.h"

namespace peltaro {

// The settings file is five lines, each ended by CR LF (the last one too), and
// nothing else: no header, no end-of-file byte.
//   1  users-file path   the text, byte for byte
//   2  guest real name   the text, byte for byte
//   3  time left         the printed item: sign position, number, one blank
//   4  credits           the printed item
//   5  password          the text, byte for byte (in clear, so mode 0600)
// It is read back as a stream of items that commas separate as well as line
// ends; a CR alone or an LF alone also counts as a line end when reading. So
// a text with a comma and no double quote is written between double quotes,
// which give it back whole; one with both is written as it is.

/// The settings file's name; it is always in the current directory.
inline constexpr std::string_view kSettingsFileName = "PELTARO.CFG";
/// The line end written after every line of the settings file.
inline constexpr std::string_view kSettingsLineEnd = "\r\n";
/// A new settings file's permissions: it holds the guest password in clear.
inline constexpr unsigned kSettingsFileMode = 0600;

/// Writes `settings` to the settings file (the one found without regard to
/// case, else a new PELTARO.CFG with mode 0600; through a symbolic link, the
/// file it leads to), keeping its owner, group, mode and attributes. A name
/// that is no regular file, or a file this user may not write, is refused
/// before anything is written. On failure a Failure naming PELTARO.CFG is
/// thrown, the file is as it was (or the kind is PartlyWritten) and no
/// temporary stays behind.
void saveSettings(const GuestSettings& settings);

/// Reads the settings file's five items (settings_items.h) into `settings`.
/// Where the file cannot be opened or is no regular file, returns that
/// Failure (naming PELTARO.CFG, with its cause) and leaves `settings` as it
/// was: a run in a directory without the file is an everyday ending, not
/// worth the cost of a thrown exception. Throws the failures of readTextItem
/// and readNumberItem (text_item.h, number_item.h), and Failure(ReadWriteError,
/// "flock" or "close") when locking or closing the file fails.
std::optional<Failure> loadSettings(GuestSettings& settings);

}  // namespace peltaro

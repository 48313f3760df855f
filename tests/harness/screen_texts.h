#pragma once

// The texts of the program's own screens that tests look for, written once.

namespace peltaro::harness {

/// The failure screen for a user file USERS.DAT that cannot be used.
inline constexpr const char* kUserFileScreen =
    "Whoops, I don't see USERS.DAT where you specified......";
/// The start of the failure screen for a user file, before its path.
inline constexpr const char* kUserFileScreenStart = "Whoops, I don't see ";
/// The failure screen for a settings file that cannot be read.
inline constexpr const char* kSettingsScreen =
    "Config file (PELTARO.CFG) must be in current directory!";
/// The not-found screen for the guest GUEST.
inline constexpr const char* kNotFoundScreen = "Uh, I can't find a user by the REALNAME of GUEST!!";
/// The form's first prompt, shown once the form is drawn.
inline constexpr const char* kFormShown = "Enter path to your USERS.DAT file";
/// The prompt after a break, where the program waits for one key.
inline constexpr const char* kHitAnyKey = "Hit any key to return to system";
/// The question after the dialogue's entries, as its row shows it.
inline constexpr const char* kQuestion = "Is this OK (Y/n) ? :";
/// What a completed save's line starts with and a completed update run ends with.
inline constexpr const char* kAllDone = "All done!!!!";
/// The line after a completed save.
inline constexpr const char* kSavedLine =
    "All done!!!!   Thanks for using PELTARO, by Tambrelwicker";
/// The line after a completed update run.
inline constexpr const char* kUpdatedLine = "\r\nAll done!!!!\r\n";

}  // namespace peltaro::harness

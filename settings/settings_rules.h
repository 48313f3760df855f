#pragma once

#include <string>

namespace peltaro {

// What the guest's record can take from the settings. The update run
// refuses anything else before the user file is touched, and the dialogue
// does not take it.

/// An empty name would reset the first record without a name.
bool usableRealName(const std::string& realName);

/// The password field holds no more than its capacity.
bool usablePassword(const std::string& password);

/// The record's time left is a 16-bit integer, rounded to from the setting.
bool usableTimeLeft(float timeLeft);

/// The record's credits are a 32-bit integer, rounded to from the setting.
bool usableCredits(float credits);

}  // namespace peltaro

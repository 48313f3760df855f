#pragma once

#include <cstddef>
#include <string>

#include "userfile/user_record.h"

namespace peltaro {

// What the guest's record can take from the settings. The update run
// refuses anything else before the user file is touched, and the dialogue
// does not take it.

/// An empty name would reset the first record without a name.
bool usableRealName(const std::string& realName);

/// The most characters a password may have: what the record's password
/// field holds after its length byte.
inline constexpr std::size_t kLongestPassword = kPasswordSize - 1;

/// The password field holds no more than kLongestPassword characters.
bool usablePassword(const std::string& password);

/// The record's time left is a 16-bit integer, rounded to from the setting.
bool usableTimeLeft(float timeLeft);

/// The record's credits are a 32-bit integer, rounded to from the setting.
bool usableCredits(float credits);

}  // namespace peltaro

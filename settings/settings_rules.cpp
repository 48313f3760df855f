#include "settings/settings_rules.h"

#include "userfile/rounding.h"
#include "userfile/user_record.h"

namespace peltaro {

bool usableRealName(const std::string& realName) { return !realName.empty(); }

// The field's first byte holds the length.
bool usablePassword(const std::string& password) { return password.size() <= kPasswordSize - 1; }

bool usableTimeLeft(float timeLeft) { return roundsIntoInt16(timeLeft); }

bool usableCredits(float credits) { return roundsIntoInt32(credits); }

}  // namespace peltaro

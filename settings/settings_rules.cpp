#include "settings/settings_rules.h"

#include "userfile/rounding.h"

namespace peltaro {

bool usableRealName(const std::string& realName) { return !realName.empty(); }

bool usablePassword(const std::string& password) { return password.size() <= kLongestPassword; }

bool usableTimeLeft(float timeLeft) { return roundsIntoInt16(timeLeft); }

bool usableCredits(float credits) { return roundsIntoInt32(credits); }

}  // namespace peltaro

#pragma once

#include <string>

namespace peltaro {

/// The five configured values, in the order the settings file holds them.
struct GuestSettings {
  std::string usersFilePath;
  std::string realName;
  float timeLeft = 0;
  float credits = 0;
  std::string password;

  friend bool operator==(const GuestSettings&, const GuestSettings&) = default;
};

}  // namespace peltaro

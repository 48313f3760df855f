#include "settings/settings_failure.h"

#include <utility>

#include "settings/settings_file.h"

namespace peltaro {

void failSettingsFile(FailureKind kind, const char* operation, std::string cause) {
  throw Failure(kind, operation, std::string(kSettingsFileName), std::move(cause));
}

std::string settingsCause(std::string_view notDone, int error) {
  return systemCause(kSettingsFileName, notDone, error);
}

}  // namespace peltaro

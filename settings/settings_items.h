#pragma once

#include <string>
#include <string_view>

#include "settings/guest_settings.h"
#include "settings/text_reader.h"

namespace peltaro {

/// One of the settings file's items: a text or a number of GuestSettings,
/// and what it is called when the operator is told of it.
struct SettingsItem {
  std::string GuestSettings::*text = nullptr;
  float GuestSettings::*number = nullptr;
  std::string_view name;
};

/// The settings file's five items in the order it holds them, which is the
/// order the dialogue asks for them; the writer and the reader walk this one
/// list.
inline constexpr SettingsItem kSettingsItems[] = {
    {.text = &GuestSettings::usersFilePath, .name = "the user file's path"},
    {.text = &GuestSettings::realName, .name = "the real name"},
    {.number = &GuestSettings::timeLeft, .name = "the time left"},
    {.number = &GuestSettings::credits, .name = "the credits"},
    {.text = &GuestSettings::password, .name = "the password"},
};

/// The bytes of the settings file holding `settings`: each item on a line of
/// its own, a number as its printed item, a text byte for byte, between
/// double quotes when it holds a comma and no double quote.
std::string settingsBytes(const GuestSettings& settings);

/// Reads the five items from `reader`, with the failures of readTextItem and
/// readNumberItem.
GuestSettings readSettings(TextReader& reader);

/// What reading the settings file gives back for a text written as one of
/// its items: without the blanks around it and up to a comma, or what stands
/// between its quotes (the writer's or its own).
std::string readBackText(const std::string& text);

/// What reading the settings file gives back for a number written as one of
/// its items, whose printed form keeps seven digits: 2147483520 comes back as
/// 2147484000.
float readBackNumber(float value);

}  // namespace peltaro

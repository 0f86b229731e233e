#pragma once
// The Game Settings tab: player 1's gamertag and the shown settings, each
// change saved at once to profiles.ini or settings.ini.
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/ui/app.h"
#include "settings/catalogue.h"

namespace zt::launcher {

// The choice that stands for a settings.ini value: an exact match, else the
// nearest numeric choice (an equal distance keeps the earlier one), else
// the default.
int32_t ChoiceIndex(const settings::SettingDef& setting, std::string_view value);

// The help text shown under a setting, empty when it has none.
const std::string& SettingHelpText(const std::string& id);

// The player picked choice `index` of a shown setting: settings.ini is read
// afresh, that one key set and the file written; settingsMessage tells how
// it went.
void SelectSettingChoice(App& app, const settings::SettingDef& setting, int32_t index);
// Every shown setting back to its default, in one write.
void RestoreDefaultSettings(App& app);
// The gamertag field lost focus after an edit: sanitise, and save a new
// name to profiles.ini (read afresh); an empty name puts the old one back.
void CommitGamertag(App& app);
// Puts a name into the fixed-size edit buffer (cut to 15 characters).
void SetGamertagBuffer(App& app, std::string_view name);

// Draws the tab's content (inside the open tab item).
void DrawGameSettingsTab(App& app);

}  // namespace zt::launcher

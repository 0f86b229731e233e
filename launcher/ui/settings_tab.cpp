/*
 * Draws the gamertag field and the table of settings, and carries changes through to the two
 * files. InitApp fills the shown settings, their choice indexes and the edit buffer, by way of
 * ChoiceIndex and SetGamertagBuffer, so it has to run before the first draw. DrawGameSettingsTab
 * then reads that state out of App on each frame, and a pick, a reset or a finished name edit
 * calls the matching function on the spot. When there is something to save, that function rereads
 * the file, changes its own keys, writes the lines back and leaves a message in App for the tab to
 * show.
 */
#include "launcher/ui/settings_tab.h"

#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "launcher/ui/widgets.h"
#include "settings/profiles_file.h"

namespace zt::launcher {
namespace {

// Looked up by a setting's id, not by the key its value is stored under. The table is built on the
// first call and then kept, so references into it stay valid.
const std::map<std::string, std::string>& HelpTable() {
  static const std::map<std::string, std::string> table = {
      {"aspect", "Match Window fills any window shape; 16:9 keeps the original picture with bars at the sides."},
      {"window", "Fullscreen, a window, or a borderless window (no title bar or frame)."},
      {"antialiasing", "Smooths jagged edges. Most visible at lower resolutions."},
      {"aniso", "Keeps the city's textures sharp when seen at an angle. Higher costs a little speed."},
      {"glow", "A soft glow around fireworks and other bright things."},
      {"citylight", "Buildings near a firework are lit in its colour. Off is the original look."},
      {"waterglow", "The shine on the water takes the colour of the fireworks and moves to where they burst."},
      {"particles", "How many sparks each firework throws, as a multiple of the original (1x)."},
      {"framerate",
       "Monitor matches your display's refresh rate. On a slower PC with a fast monitor, pick a lower fixed rate "
       "such as 60 for steady play."},
#ifdef _WIN32
      {"hdr", "For HDR displays with HDR switched on in Windows."},
#else
      {"hdr", "For HDR displays with HDR switched on in the system's display settings."},
#endif
      {"resolution", "The resolution the game draws at. Higher is sharper and slower."},
      {"layout", "Where the menus sit on wide screens: at the screen edges, or centred as on a 16:9 TV."},
      {"skip_intro", "Skips the logo screens when the game starts."},
  };
  return table;
}

int32_t DefaultIndex(const settings::SettingDef& setting) { return static_cast<int32_t>(setting.defaultIndex); }

// settings.ini as it is now, so that what the game wrote since start-up is
// kept; the launcher's own copy when the file cannot be read.
void RereadSettings(App& app) {
  // The read goes into a separate object, so a failed one cannot leave settingsLines half filled
  // or empty.
  settings::IniLines fresh;
  if (settings::ReadSettingsLines(fresh, app.settingsPath)) app.settingsLines = std::move(fresh);
}

bool WriteSettings(App& app, std::string& error) {
  return settings::WriteSettingsFile(app.settingsLines, app.settingsPath, &error);
}

// For display alone: the mark for the default is part of this text, while what gets saved is the
// choice's value.
std::string ChoiceLabel(const settings::SettingDef& setting, size_t index) {
  std::string label = setting.choices[index].label;
  if (index == setting.defaultIndex) label += "  (default)";
  return label;
}

}  // namespace

int32_t ChoiceIndex(const settings::SettingDef& setting, std::string_view value) {
  for (size_t i = 0; i < setting.choices.size(); ++i) {
    if (setting.choices[i].value == value) return static_cast<int32_t>(i);
  }
  // strtod needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string text(value);
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // strtod leaves end at the start when it finds no number at all. A numeric beginning is enough
  // to pass: "1.5x" counts as 1.5.
  if (end == text.c_str()) return DefaultIndex(setting);
  int32_t best = -1;
  double bestDistance = 1e18;
  for (size_t i = 0; i < setting.choices.size(); ++i) {
    const char* choice = setting.choices[i].value.c_str();
    char* choiceEnd = nullptr;
    const double choiceNumber = std::strtod(choice, &choiceEnd);
    if (choiceEnd == choice) continue;
    const double distance = std::fabs(choiceNumber - number);
    // With choices 1, 2 and 4 and the value 3, the distances are 2, 1 and 1. The strict comparison
    // keeps index 1, the choice 2, when 4 comes out equally near.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int32_t>(i);
    }
  }
  // best is still -1 when no choice begins with a number, or when the value was read as "nan",
  // whose distance never compares as smaller.
  return best < 0 ? DefaultIndex(setting) : best;
}

// Returns a reference to static storage in both cases, so a caller may hold on to it; an unknown
// id gives the shared empty string.
const std::string& SettingHelpText(const std::string& id) {
  static const std::string none;
  const auto& table = HelpTable();
  auto it = table.find(id);
  return it == table.end() ? none : it->second;
}

void SelectSettingChoice(App& app, const settings::SettingDef& setting, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= setting.choices.size()) return;
  // Set before the file is touched, so the combo box shows the new choice on the next frame even
  // if the write fails; the message then tells the player.
  app.choiceIndex[setting.key] = index;
  // Has to come before the new value is set, since a successful reread replaces settingsLines and
  // would drop the change.
  RereadSettings(app);
  settings::SettingsSetValue(app.settingsLines, setting.key, setting.choices[index].value);
  std::string error;
  app.settingsMessage =
      WriteSettings(app, error) ? "Saved. The game uses these the next time it starts." : "Could not save: " + error;
}

void RestoreDefaultSettings(App& app) {
  RereadSettings(app);
  // Keys outside shownSettings keep the values just read from the file. A setting without choices
  // has no value to write, so only its index is reset.
  for (const settings::SettingDef* def : app.shownSettings) {
    app.choiceIndex[def->key] = DefaultIndex(*def);
    if (!def->choices.empty()) {
      settings::SettingsSetValue(app.settingsLines, def->key, def->choices[def->defaultIndex].value);
    }
  }
  std::string error;
  app.settingsMessage = WriteSettings(app, error) ? "Defaults restored." : "Could not save: " + error;
}

void SetGamertagBuffer(App& app, std::string_view name) {
  // Clearing the whole buffer first supplies the terminator: at most size - 1 bytes are copied, so
  // the last one stays zero. It also removes the tail of a longer earlier name.
  app.gamertagBuffer.fill('\0');
  const size_t n = std::min(name.size(), app.gamertagBuffer.size() - 1);
  std::memcpy(app.gamertagBuffer.data(), name.data(), n);
}

void CommitGamertag(App& app) {
  const std::string name = settings::SanitizeGamertag(app.gamertagBuffer.data());
  // Taken from the lines in memory before the reread below; it is both the name to fall back on
  // and the test for a real change.
  const std::string current = settings::GetPlayer1Gamertag(app.profileLines);
  if (name.empty()) {
    SetGamertagBuffer(app, current);
    return;
  }
  // Done even when the name turns out to be unchanged, so that the field shows the sanitised form
  // and not what was typed.
  SetGamertagBuffer(app, name);
  if (name == current) return;
  // Reread before the name is set, so that other profile changes made in the file meanwhile are
  // written back with it.
  settings::ReadProfileLines(app.profileLines, app.profilesPath);
  settings::SetPlayer1Gamertag(app.profileLines, name);
  std::string error;
  app.gamertagMessage = settings::WriteProfilesFile(app.profileLines, app.profilesPath, &error)
                            ? "Saved."
                            : "Could not save: " + error;
}

void DrawGameSettingsTab(App& app) {
  const float fs = app.fontSize;
  Gap(2.0f);
  WrappedText(kDim,
              "These settings can be set now or changed in game. Check out the ZTVX menu in game for new gameplay "
              "options too.");
  ImGui::PushFont(BoldFont(app, 1.0f));
  ColouredText(kAccentOrange, "Player");
  ImGui::PopFont();

  // Shared by both tables so that their value columns line up. The value column is 13 font sizes
  // wide, 260 pixels at a font size of 20, and the text column takes the rest.
  auto setupColumns = [fs] {
    ImGui::TableSetupColumn("Setting", ImGuiTableColumnFlags_WidthStretch, 3.0f);
    ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthFixed, 13.0f * fs);
  };

  if (ImGui::BeginTable("player", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX)) {
    setupColumns();
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Gamertag");
    WrappedText(kDim,
                "Player 1's name in the game and on the leaderboards (up to 15 characters). More players and "
                "profiles: ZTVX Settings > Profiles in the game.");
    if (!app.gamertagMessage.empty()) ColouredText(kDim, app.gamertagMessage);
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##gamertag", app.gamertagBuffer.data(), app.gamertagBuffer.size());
    ProbeLastItem("gamertag");
    // Asks about the last item submitted, so no other widget may come between the input field and
    // this test. It is true once, when the field is left after an edit, not at each key press.
    if (ImGui::IsItemDeactivatedAfterEdit()) CommitGamertag(app);
    ProbeText(app.gamertagBuffer.data());
    ImGui::EndTable();
  }

  Gap(0.2f * fs);

  if (ImGui::BeginTable("settings", 2,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_PadOuterX)) {
    setupColumns();
    bool generalShown = false;
    auto sectionRow = [&](const char* title, bool gapFirst) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      if (gapFirst) Gap(0.2f * fs);
      ImGui::PushFont(BoldFont(app, 1.0f));
      ColouredText(kAccentOrange, title);
      ImGui::PopFont();
    };
    for (size_t i = 0; i < app.shownSettings.size(); ++i) {
      const settings::SettingDef& def = *app.shownSettings[i];
      if (i == 0 && def.page == "video") sectionRow("Video", false);
      // Relies on InitApp's order, video settings first: the heading comes before the first
      // setting of another page, and a video setting further down would land under "General".
      if (def.page != "video" && !generalShown) {
        sectionRow("General", true);
        generalShown = true;
      }
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(def.label.c_str());
      ProbeText(def.label);
      if (def.restartRequired) {
        ImGui::SameLine();
        ColouredText(kDim, "(restart required)");
      }
      if (const std::string& help = SettingHelpText(def.id); !help.empty()) WrappedText(kDim, help);

      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      // The combo boxes all carry the label "##v", so the key pushed here is what gives each its
      // own ImGui ID.
      ImGui::PushID(def.key.c_str());
      int32_t current = app.choiceIndex.count(def.key) ? app.choiceIndex[def.key] : DefaultIndex(def);
      // A stored index outside the choices falls back to the default before it is used to build
      // the preview.
      if (current < 0 || static_cast<size_t>(current) >= def.choices.size()) current = DefaultIndex(def);
      const std::string preview = def.choices.empty() ? std::string() : ChoiceLabel(def, current);
      ImGui::SetNextItemWidth(-FLT_MIN);
      const bool open = ImGui::BeginCombo("##v", preview.c_str());
      ProbeLastItem("combo:" + def.key);
      ProbeText(def.key + " = " + preview);
      if (open) {
        for (size_t c = 0; c < def.choices.size(); ++c) {
          const bool selected = static_cast<int32_t>(c) == current;
          if (ImGui::Selectable(ChoiceLabel(def, c).c_str(), selected)) {
            // Saves at once, in the middle of the frame. current is a copy, so the rest of this
            // list still marks the old choice.
            SelectSettingChoice(app, def, static_cast<int32_t>(c));
          }
          ProbeLastItem(def.key + "=" + def.choices[c].label);
          if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }

  if (ProbedButton("Restore defaults")) RestoreDefaultSettings(app);
  ImGui::SameLine();
  // Until something has been saved or has failed, this place shows where the settings file is.
  ColouredText(kDim, app.settingsMessage.empty() ? settings::PathToUtf8(app.settingsPath) : app.settingsMessage);
}

}  // namespace zt::launcher

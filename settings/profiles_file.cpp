/*
 * Reads and edits player profiles on the same ordered lines as the settings, with file access
 * passed straight to the settings functions. Player 1's name is found in two steps: the player1
 * line gives an XUID, and the profile line with that XUID gives the gamertag. Names are sanitized
 * both when read out and when written, so a name edited by hand obeys the same limits.
 */
#include "settings/profiles_file.h"

#include <cstdlib>

#include <fmt/format.h>

namespace zt::settings {
namespace fs = std::filesystem;

fs::path GetProfilesPath() { return GetSettingsPath().parent_path() / "profiles.ini"; }

bool ReadProfileLines(IniLines& lines, const fs::path& path) { return ReadSettingsLines(lines, path); }

bool WriteProfilesFile(const IniLines& lines, const fs::path& path, std::string* error, std::error_code* cause) {
  return WriteSettingsFile(lines, path, error, cause);
}

uint64_t ParseXuid(std::string_view text) {
  std::string s(text);  // strtoull needs the terminator
  return std::strtoull(s.c_str(), nullptr, 16);
}

std::string FormatXuid(uint64_t xuid) { return fmt::format("{:016X}", xuid); }

namespace {

// A profile line's XUID: the text before the first blank of its value;
// false when the value holds no blank.
bool ProfileLineXuid(const std::string& value, uint64_t& xuid, std::string_view* gamertag = nullptr) {
  // Only a space separates the two parts, and the name may hold more of them: "1A Ann Lee" gives
  // 0x1A and "Ann Lee".
  size_t blank = value.find(' ');
  if (blank == std::string::npos) return false;
  xuid = ParseXuid(std::string_view(value).substr(0, blank));
  // The view points into value, so it is good only until the caller's string changes.
  if (gamertag) *gamertag = std::string_view(value).substr(blank + 1);
  return true;
}

}  // namespace

uint64_t GetPlayer1Xuid(const IniLines& lines) {
  uint64_t result = DefaultPlayerXuid;
  std::string key, value;
  for (const std::string& line : lines) {
    if (!SplitIniLine(line, key, value) || key != "player1") continue;
    // "none" starts with no hexadecimal digit and parses to 0, so it leaves an earlier XUID or the
    // default in place.
    if (uint64_t xuid = ParseXuid(value); xuid != 0) result = xuid;
  }
  return result;
}

std::string GetPlayer1Gamertag(const IniLines& lines) {
  uint64_t player1 = GetPlayer1Xuid(lines);
  std::string key, value;
  for (const std::string& line : lines) {
    if (!SplitIniLine(line, key, value) || key != "profile") continue;
    uint64_t xuid = 0;
    std::string_view gamertag;
    if (ProfileLineXuid(value, xuid, &gamertag) && xuid == player1) return SanitizeGamertag(gamertag);
  }
  return "User";
}

std::string SanitizeGamertag(std::string_view text) {
  std::string kept;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b <= 126) kept += c;
  }
  kept = TrimIniText(kept);
  // The cut can fall just after a space, hence the second trim.
  if (kept.size() > kMaxGamertagLength) kept = TrimIniText(std::string_view(kept).substr(0, kMaxGamertagLength));
  return kept;
}

void SetPlayer1Gamertag(IniLines& lines, std::string_view name) {
  std::string gamertag = SanitizeGamertag(name);
  if (gamertag.empty()) return;
  uint64_t player1 = GetPlayer1Xuid(lines);
  std::string new_line = "profile = " + FormatXuid(player1) + " " + gamertag;
  bool has_player1 = false;
  bool replaced = false;
  std::string key, value;
  for (std::string& line : lines) {
    if (!SplitIniLine(line, key, value)) continue;
    if (key == "player1") has_player1 = true;
    uint64_t xuid = 0;
    // Only the first match changes, the same line GetPlayer1Gamertag reads; later duplicates stay.
    if (!replaced && key == "profile" && ProfileLineXuid(value, xuid) && xuid == player1) {
      line = new_line;
      replaced = true;
    }
  }
  if (lines.empty()) lines.emplace_back(kProfilesHeader);
  if (!replaced) lines.push_back(std::move(new_line));
  // A player1 line holding "none" counts as present and is left as it is.
  if (!has_player1) lines.push_back("player1 = " + FormatXuid(player1));
}

}  // namespace zt::settings

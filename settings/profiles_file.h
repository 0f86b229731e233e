#pragma once
// profiles.ini: "profile = <XUID> <gamertag>" lines, and the XUIDs of
// player 1 and player 2. Same line model and folder as settings.ini.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings/settings_file.h"

namespace zt::settings {

// Player 1 whenever the file names no usable player 1 (both programs).
inline constexpr uint64_t DefaultPlayerXuid = 0xE00000005A544E01ull;

inline constexpr std::string_view kProfilesHeader =
    "# Zantorra Vornax profiles: profile = <XUID> <gamertag>; player1 / player2 = <XUID> or none";

// The longest gamertag, in characters.
inline constexpr size_t kMaxGamertagLength = 15;

// profiles.ini in the folder of settings.ini.
std::filesystem::path GetProfilesPath();
bool ReadProfileLines(IniLines& lines, const std::filesystem::path& path);
bool WriteProfilesFile(const IniLines& lines, const std::filesystem::path& path, std::string* error = nullptr,
                       std::error_code* cause = nullptr);

// A XUID text read as the C library reads base 16: leading white space, an
// optional "0x", digits of either case up to the first other character;
// 0 without digits.
uint64_t ParseXuid(std::string_view text);
// Exactly 16 upper-case hexadecimal digits.
std::string FormatXuid(uint64_t xuid);

// The last non-zero "player1" value, else DefaultPlayerXuid.
uint64_t GetPlayer1Xuid(const IniLines& lines);
// The gamertag of the first profile line with player 1's XUID, else "User".
std::string GetPlayer1Gamertag(const IniLines& lines);
// Keeps bytes 32 to 126, trims, and cuts to 15 characters (trimming again).
std::string SanitizeGamertag(std::string_view text);
// Rewrites player 1's profile line with the sanitized `name` (appending it,
// the "player1" line and the header as needed); an empty name changes
// nothing.
void SetPlayer1Gamertag(IniLines& lines, std::string_view name);

}  // namespace zt::settings

#pragma once
// settings.ini and profiles.ini as ordered lines of "key = value", with
// comments and blank lines kept so that a file edited key by key still
// holds everything else unchanged.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zt::settings {

// The file's lines in order, without line ends.
using IniLines = std::vector<std::string>;

// Header line put first when the launcher sets a key in an empty list.
inline constexpr std::string_view kLauncherSettingsHeader = "# Zantorra Vornax settings (written by the launcher)";

// Removes space, tab, CR and LF from the end, then space and tab from the
// start; other control characters are text.
std::string TrimIniText(std::string_view text);

// The trimmed text before the first "=", or empty for a blank line, a
// comment (first character "#") or a line without "=".
std::string IniLineKey(std::string_view line);

// False for a blank line, a comment or a line without "="; otherwise true,
// with the trimmed texts before and after the first "=" (the key may be
// empty, the value may hold further "=").
bool SplitIniLine(std::string_view line, std::string& key, std::string& value);

// Splits file content into lines: each ends at LF, one CR before it is
// dropped, and a last line without a line end counts too.
IniLines SplitIniText(std::string_view content);

// Documents/zantorra/settings.ini (the Documents folder through the
// runtime's user folder); zantorra/settings.ini relative to the current
// folder when there is none.
std::filesystem::path GetSettingsPath();

// Empties `lines` and fills it with the file's lines; false when the file
// cannot be opened (`lines` then stays empty).
bool ReadSettingsLines(IniLines& lines, const std::filesystem::path& path);

bool SettingsHasKey(const IniLines& lines, std::string_view key);
// The value of the last line with `key`, or `fallback`.
std::string SettingsGetValue(const IniLines& lines, std::string_view key, std::string_view fallback);
// The first line with `key` becomes "key = value" and later ones go; without
// one the line is appended (after the launcher's header when the list is
// empty).
void SettingsSetValue(IniLines& lines, std::string_view key, std::string_view value);

// Replaces the file at `path` with `lines`, each followed by a line end:
// the folders are created, the lines go to "<name>.tmp", which is flushed,
// checked and moved over the file. On failure the old file is untouched,
// the .tmp is removed, `error` (when given) receives
// "could not write <path>" and `cause` (when given) the system's error.
bool WriteSettingsFile(const IniLines& lines, const std::filesystem::path& path, std::string* error = nullptr,
                       std::error_code* cause = nullptr);

// A path as UTF-8 text, for messages and logs.
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace zt::settings

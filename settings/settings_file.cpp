/*
 * Keeps an INI file as a list of raw lines and finds keys by parsing those lines on each lookup,
 * so comments, blank lines and order survive an edit. ReadSettingsLines fills the list,
 * SettingsGetValue and SettingsSetValue work on it in memory, and WriteSettingsFile joins it into
 * one text to store; an edit stays in memory until that last step. SplitIniLine decides for all
 * lookups what counts as a key line.
 */
#include "settings/settings_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "formats/utf8.h"
#include "runtime/rex/filesystem.h"

namespace zt::settings {
namespace fs = std::filesystem;

std::string TrimIniText(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return std::string(text);
}

bool SplitIniLine(std::string_view line, std::string& key, std::string& value) {
  std::string trimmed = TrimIniText(line);
  size_t eq = trimmed.find('=');
  if (trimmed.empty() || trimmed.front() == '#' || eq == std::string::npos) return false;
  key = TrimIniText(std::string_view(trimmed).substr(0, eq));
  // Only the first "=" splits, so "a = b = c" gives the key "a" and the value "b = c".
  value = TrimIniText(std::string_view(trimmed).substr(eq + 1));
  return true;
}

std::string IniLineKey(std::string_view line) {
  std::string key, value;
  return SplitIniLine(line, key, value) ? key : std::string();
}

IniLines SplitIniText(std::string_view content) {
  IniLines lines;
  while (!content.empty()) {
    size_t lf = content.find('\n');
    std::string_view line = content.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Without an LF this was the last line. Content that ends in LF stops at the loop test
    // instead, so "a" plus LF is one line, not two.
    if (lf == std::string_view::npos) break;
    content.remove_prefix(lf + 1);
  }
  return lines;
}

fs::path GetSettingsPath() {
  return rex::filesystem::GetUserFolder() / "zantorra" / "settings.ini";
}

bool ReadSettingsLines(IniLines& lines, const fs::path& path) {
  lines.clear();
  // Binary, so that CR LF and a lone LF end a line alike on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  lines = SplitIniText(content);
  return true;
}

bool SettingsHasKey(const IniLines& lines, std::string_view key) {
  for (const std::string& line : lines) {
    if (IniLineKey(line) == key) return true;
  }
  return false;
}

std::string SettingsGetValue(const IniLines& lines, std::string_view key, std::string_view fallback) {
  std::string result(fallback);
  std::string k, v;
  for (const std::string& line : lines) {
    if (SplitIniLine(line, k, v) && k == key) result = v;
  }
  return result;
}

void SettingsSetValue(IniLines& lines, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + " = " + std::string(value);
  bool found = false;
  for (auto it = lines.begin(); it != lines.end();) {
    // The key must be non-empty and already trimmed, since IniLineKey gives an empty text for
    // comments and blank lines.
    if (IniLineKey(*it) != key) {
      ++it;
    } else if (!found) {
      *it++ = line;
      found = true;
    } else {
      // Later duplicates have to go: SettingsGetValue takes the last one, which would hide the new
      // value.
      it = lines.erase(it);
    }
  }
  if (found) return;
  if (lines.empty()) lines.emplace_back(kLauncherSettingsHeader);
  lines.push_back(std::move(line));
}

std::string PathToUtf8(const fs::path& path) { return formats::PathToUtf8(path); }

bool WriteSettingsFile(const IniLines& lines, const fs::path& path, std::string* error, std::error_code* cause) {
  std::error_code ec;
  // The error code only keeps a failed folder creation from throwing; the function's result comes
  // from the replacement below.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // The platform's line end, as a text-mode stream would write it.
#ifdef _WIN32
  constexpr std::string_view kLineEnd = "\r\n";
#else
  constexpr std::string_view kLineEnd = "\n";
#endif
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kLineEnd;
  }
  bool ok = rex::filesystem::ReplaceFileContents(path, text, cause);
  if (!ok && error) *error = "could not write " + PathToUtf8(path);
  return ok;
}

}  // namespace zt::settings

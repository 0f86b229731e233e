// Fuzzes the settings.ini and profiles.ini line readers and editors: any
// bytes split into lines, looked up, edited and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/profiles_file.h"
#include "settings/settings_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zt::settings;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  IniLines lines = SplitIniText(text);
  for (const std::string& line : lines) Check(line.find('\n') == std::string::npos);

  // The key of the first line, set and read back; one line holds it then.
  std::string key = lines.empty() ? "key" : IniLineKey(lines.front());
  if (!key.empty() && key.find('=') == std::string::npos && key.front() != '#') {
    IniLines edited = lines;
    SettingsSetValue(edited, key, "value");
    Check(SettingsGetValue(edited, key, "") == "value");
    size_t holding = 0;
    for (const std::string& line : edited) holding += IniLineKey(line) == key;
    Check(holding == 1);
  }

  // Player 1's profile: whatever the file holds, a rename is read back.
  std::string gamertag = GetPlayer1Gamertag(lines);
  Check(gamertag.size() <= kMaxGamertagLength);
  for (char c : gamertag) Check(c >= 32 && c <= 126);
  std::string name = SanitizeGamertag(text.substr(0, 40));
  IniLines profiles = lines;
  SetPlayer1Gamertag(profiles, name);
  if (!name.empty()) Check(GetPlayer1Gamertag(profiles) == name);
  return 0;
}

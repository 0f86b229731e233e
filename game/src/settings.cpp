/*
 * Loads the settings at start-up and then serves the in-game settings page through text commands.
 * The values live in the runtime's flags: loading sets the defaults, lays the file's values over
 * them and skips keys given on the command line, and saving reads the flags back. A flag not
 * registered yet is carried in an environment variable. SettingsCommand answers page, item and
 * calibration commands itself and passes others to the handlers modules have registered. A
 * recursive mutex guards this state and stays held while a handler runs, so a module must not call
 * in while holding a lock its handler needs.
 */
#include "game/src/settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "runtime/rex/audio/output.h"
#include "runtime/rex/audio/output_gain.h"
#include "runtime/rex/display.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/process.h"
#include "runtime/rex/ui/message_box.h"
#include "settings/menu_model.h"
#include "settings/settings_file.h"

namespace ztr {

REX_FLAG(double, game_volume, 1.5, "ZTR",
         "The whole game's sound: 1 = as the game made it, up to 2. Default 1.5; a soft limiter keeps loud passages "
         "from distorting");
REX_FLAG(std::string, window_mode, "fullscreen", "ZTR",
         "Window Mode: fullscreen, windowed, or borderless (a window without its title bar and frame). Sets "
         "--fullscreen and --window_borderless");
namespace {
// "display", "unlocked" or a number of frames per second.
bool IsFrameRateText(std::string_view text) {
  if (text == "display" || text == "unlocked") return true;
  std::string s(text);
  // The conversion must reach the end of the text, which refuses "60fps". The test for empty text
  // is needed because nothing converted would also count as the end. Numbers below 24 pass here,
  // and ApplyFrameRate then follows the display.
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size();
}
}  // namespace

rex::cvar::Flag<std::string> FLAG_frame_rate(
    "frame_rate", "display", "ZTR",
    "Frame Rate: display (one frame per refresh of the main display), a number of frames per second (60, 120, 144, "
    "240), or unlocked. --video_mode_refresh_rate on the command line overrides it",
    &IsFrameRateText);

namespace fs = std::filesystem;
using zt::settings::GetSettingCatalogue;
using zt::settings::MenuPage;
using zt::settings::PathToUtf8;
using zt::settings::SettingDef;

namespace {

constexpr const char* kStartMarkerText = "The game is starting. Removed once it is running.\n";
constexpr const char* kGameSettingsHeader = "# Zantorra Vornax settings (written by the in-game settings screen)";
constexpr const char* kKeyboardHeader =
    "# Keyboard keys (names as in the SDK's keybinds, several separated by commas, empty = none)";
// The starting distance in NearestChoice, and the limit the calibration passes in when the nearest
// numeric choice will do however far away it is.
constexpr double kNoDistance = 1e18;
#ifdef _WIN32
constexpr const char* kLauncherFileName = "ZantorraVornax.exe";
constexpr const char* kProgramFileName = "zantorra.exe";
#else
constexpr const char* kLauncherFileName = "ZantorraVornax";
constexpr const char* kProgramFileName = "zantorra";
#endif
constexpr const char* kBoxCaption = "Zantorra Vornax";
#ifdef _WIN32
constexpr const char* kExitGameInfo = "Close Zantorra and return to Windows.";
constexpr const char* kQuitInfo = "Close Zantorra and return to Windows?";
#else
constexpr const char* kExitGameInfo = "Close Zantorra and return to the desktop.";
constexpr const char* kQuitInfo = "Close Zantorra and return to the desktop?";
#endif

// State shared by the command entry's callers; guarded by CommandMutex().
struct CommandState {
  // Key and value of the settings that need a restart, as they stood after loading. RestartNeeded
  // compares the flags with them.
  std::vector<std::pair<std::string, std::string>> restart_baseline;
  // Zero-based choice for the keyboard setting that was made on the page and is not saved yet; -1
  // when there is none.
  int PendingKeyboardChoice = -1;
  std::map<CommandModule, CommandRoute> routes;
  std::function<void(float, float, float, float)> keep_ui_rect;
};

// Both built on first use and never destroyed: modules register their
// routes at static initialisation.
std::recursive_mutex& CommandMutex() {
  // Recursive because one command can issue another on the same thread: ResetKeys calls
  // SettingsCommand to save while the lock is already held.
  static auto* m = new std::recursive_mutex();
  return *m;
}
CommandState& State() {
  static auto* s = new CommandState();
  return *s;
}

// -1 lies outside the 0 to 2 that UpdateGameVolume clamps to, so its first call sets the gain
// whatever the flag says.
double LastGameVolume = -1;  // touched only by UpdateGameVolume
std::atomic<bool> g_game_running{false};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The number at the start of `text` as the C library's decimal conversion
// reads it; nullopt when the text does not begin with one.
std::optional<double> LeadingNumber(std::string_view text) {
  // "60 fps" gives 60 and "display" gives nullopt. An end pointer still at the start is what tells
  // "no number" from a real 0.
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str()) return std::nullopt;
  return v;
}

// True when the decimal conversion takes the whole text.
bool WholeNumber(std::string_view text, double& v) {
  // v is written even when the answer is false, so callers must test the result before they use
  // it.
  std::string s(text);
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size();
}

// The decimal integer at the start of `text`, 0 when there is none.
long long LeadingInteger(std::string_view text) {
  std::string s(text);
  // A number too big for the type is held at its limit by strtoll instead of wrapping, so the
  // callers' range checks still turn it away.
  return std::strtoll(s.c_str(), nullptr, 10);
}

// Outside text in a log line: control characters are escaped so that the
// line stays one line.
std::string EscapeControl(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 text, pass through unchanged. As a
    // signed char they would be negative and be escaped.
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += fmt::format("\\x{:02X}", b);
    }
  }
  return out;
}

std::string EnvName(std::string_view name) {
  // "frame_rate" becomes "REX_FRAME_RATE". SetFlagOrEnv and ReadFlagOrEnv both build the name
  // here, which is how a stored value is found again.
  std::string out = "REX_";
  for (char c : name) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

// The choice whose numeric value is nearest to x (a later one must be
// strictly nearer), among the choices whose value begins with a number and
// lies nearer than `accept_below`; `fallback` when none does.
size_t NearestChoice(const SettingDef& setting, double x, size_t fallback, double accept_below) {
  size_t best = fallback;
  // With choices 60, 120 and 144, an x of 130 picks 120 (10 away against 14). An x of 90 is as far
  // from 60 as from 120 and picks 60, the earlier one.
  double best_distance = kNoDistance;
  for (size_t i = 0; i < setting.choices.size(); ++i) {
    std::optional<double> v = LeadingNumber(setting.choices[i].value);
    if (!v) continue;
    double d = std::fabs(*v - x);
    if (d < best_distance && d < accept_below) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

// Limits what the settings file may set to the key binds and the catalogue's keys, so a line
// naming some other flag is skipped.
bool IsLoadedKey(std::string_view key) {
  for (const KeyBind& kb : DefaultKeyBinds()) {
    if (kb.flag == key) return true;
  }
  for (const SettingDef& s : GetSettingCatalogue()) {
    if (s.key == key) return true;
  }
  return false;
}

// After a start that never reached its first frame the saved shaders may
// be what broke it: remove them.
void GuardShaderCache() {
  std::error_code ec;
  fs::path marker = StartMarkerPath();
  // A marker still present means the last run did not get as far as NoteGameRunning. An error
  // while looking counts as no marker, and the shaders are kept.
  if (!fs::exists(marker, ec) || ec) return;
  fs::path shaders = marker.parent_path() / "shaders";
  std::uintmax_t removed = fs::remove_all(shaders, ec);
  // remove_all reports failure as the largest value of its type, which must not appear in the log
  // as a count.
  if (ec || removed == static_cast<std::uintmax_t>(-1)) removed = 0;
  REX_CORE_WARN("[settings] the last start did not finish; cleared the saved shaders ({} files) in {}", removed,
                PathToUtf8(shaders));
}

// Failures are not reported. Without a marker the next start merely finds nothing to act on.
void WriteStartMarker() {
  fs::path marker = StartMarkerPath();
  std::error_code ec;
  fs::create_directories(marker.parent_path(), ec);
  std::ofstream out(marker, std::ios::out | std::ios::trunc);
  out << kStartMarkerText;
}

// Works through the lines in order, so for a repeated key the last accepted value stands, and
// count goes up once per accepted line. The result is the text of an old "fullscreen" line, which
// LoadSettings translates into a window mode, or empty text when there is none.
std::string ApplyFileLines(const zt::settings::IniLines& lines, AppliedSettings& applied, int& count,
                           const std::function<bool(std::string_view)>& applies) {
  std::string legacy_window;
  std::string key, value;
  for (const std::string& line : lines) {
    if (!zt::settings::SplitIniLine(line, key, value)) continue;
    if (key == "fullscreen") {
      legacy_window = value;
      continue;
    }
    if (!IsLoadedKey(key) || !applies(key)) continue;
    if (!SetFlagOrEnv(key, value)) continue;  // refused: warned, not loaded
    // Reached only for values that were taken. After a refusal the earlier entry stays in applied,
    // usually the default, in step with what the flag kept.
    applied[key] = value;
    ++count;
  }
  return legacy_window;
}

// Applies one choice of a catalogue setting, whatever the flag's source.
// The same value: the same text, or the same number written another way
// (a number flag reads back in its own form, "0.250000" for "0.25").
bool SameValue(std::string_view current, std::string_view value) {
  if (current == value) return true;
  const std::optional<double> a = rex::cvar::ParseDouble(current), b = rex::cvar::ParseDouble(value);
  return a && b && *a == *b;
}

// index must lie within the choices; ItemCommand checks that before calling. An unchanged or
// refused value returns early, so the window and aspect flags below follow only a value the
// setting's own flag has taken.
void Apply(const SettingDef& setting, size_t index) {
  const std::string& value = setting.choices[index].value;
  if (SameValue(rex::cvar::GetFlagByName(setting.key), value)) return;
  // A flag no module has registered yet, or one that refuses the text.
  if (!rex::cvar::SetFlagByName(setting.key, value)) {
    REX_CORE_WARN("[settings] {} did not take the value \"{}\"", setting.key, value);
    return;
  }
  if (setting.key == "window_mode") ApplyWindowMode(value);
  if (setting.key == "aspect_ratio") {
    bool console_aspect = value == "16:9";
    rex::cvar::SetFlagByName("present_letterbox", console_aspect ? "true" : "false");
    if (!console_aspect) {
      rex::cvar::SetFlagByName("present_safe_area_x", "100");
      rex::cvar::SetFlagByName("present_safe_area_y", "100");
    }
  }
  REX_CORE_INFO("[settings] {} = {}", setting.key, value);
}

// The module's handler, or nothing when it is absent.
CommandHandler RouteOf(CommandModule module) {
  // Returns a copy of the handler, so a running handler stays alive even if its own route is
  // replaced or removed during the call.
  auto& routes = State().routes;
  auto it = routes.find(module);
  return it == routes.end() ? CommandHandler() : it->second.command;
}

std::string Route(CommandModule module, std::string_view command, std::string_view first, std::string_view second) {
  CommandHandler handler = RouteOf(module);
  // A module without a route answers with empty text, not with an error.
  return handler ? handler(command, first, second) : std::string();
}

// `test` selects the predicate to ask, is_item or is_action. A missing route, handler or predicate
// counts as "not taken", so SettingsCommand goes on to its next candidate.
bool RouteTakes(CommandModule module, const ItemTest CommandRoute::*test, std::string_view text) {
  auto& routes = State().routes;
  auto it = routes.find(module);
  if (it == routes.end() || !it->second.command) return false;
  const ItemTest& t = it->second.*test;
  return t && t(text);
}

const MenuPage* FindPage(std::string_view id) {
  for (const MenuPage& page : zt::settings::BuildMenuModel()) {
    if (page.id == id) return &page;
  }
  return nullptr;
}

std::string PageCommand(std::string_view command, std::string_view page_id, std::string_view second) {
  // The refresh is tied to the count command. Keys and labels asked for afterwards read the lists
  // it left behind, without changing them between two items.
  if (command == "ztvx.count") {
    // Those modules refresh the items they serve first.
    if (page_id == "profiles") Route(CommandModule::kProfiles, "ztvx.profiles.show", "", "");
    if (page_id == "keyboard") Route(CommandModule::kKeyboard, "ztvx.keyboard.show", "", "");
  }
  const MenuPage* page = FindPage(page_id);
  if (command == "ztvx.count") return page ? std::to_string(page->items.size()) : "0";
  if (command == "ztvx.key") {
    long long n = LeadingInteger(second);
    // The page counts items from 1, so "1" is items[0]. Text without a number reads as 0 and is
    // refused, as is an unknown page.
    if (!page || n < 1 || n > static_cast<long long>(page->items.size())) return {};
    return page->items[static_cast<size_t>(n - 1)];
  }
  // ztvx.note: does the page show a setting that needs a restart?
  if (page) {
    for (const std::string& item : page->items) {
      const SettingDef* s = FindSetting(item);
      // Items that are not catalogue settings give null above and do not count as needing a
      // restart.
      if (s && s->restartRequired) return "1";
    }
  }
  return "0";
}

bool IsItemCommand(std::string_view command) {
  return command == "ztvx.choices" || command == "ztvx.get" || command == "ztvx.default" || command == "ztvx.set" ||
         command == "ztvx.label";
}

// Choices count from 1 in the command texts and from 0 in the code, hence the +1 in the answers
// and the -1 on setting.
std::string ItemCommand(std::string_view command, std::string_view id, std::string_view second) {
  const SettingDef* s = FindSetting(id);
  if (!s) return {};
  CommandState& st = State();
  // The keyboard choice waits for the next save.
  bool keyboard = s->key == "mnk_mode";
  if (command == "ztvx.choices") return std::to_string(s->choices.size());
  if (command == "ztvx.default") return std::to_string(s->defaultIndex + 1);
  if (command == "ztvx.get") {
    // The waiting choice is answered in place of the flag, so the page reads back what it has just
    // set.
    if (keyboard && st.PendingKeyboardChoice >= 0) return std::to_string(st.PendingKeyboardChoice + 1);
    return std::to_string(CurrentChoiceIndex(*s) + 1);
  }
  if (command == "ztvx.set") {
    long long n = LeadingInteger(second);
    // A number out of range changes nothing, yet the answer is still "ok".
    if (n >= 1 && n <= static_cast<long long>(s->choices.size())) {
      if (keyboard) {
        st.PendingKeyboardChoice = static_cast<int>(n - 1);
      } else {
        Apply(*s, static_cast<size_t>(n - 1));
      }
    }
    return "ok";
  }
  return {};  // ztvx.label: the labels are in the added string table
}

void Save() {
  CommandState& st = State();
  // Goes first because the lines below are built from the flags; applied any later, the file would
  // still get the old keyboard mode.
  if (st.PendingKeyboardChoice >= 0) {
    if (const SettingDef* keyboard = FindSetting("keyboard")) {
      Apply(*keyboard, static_cast<size_t>(st.PendingKeyboardChoice));
    }
    st.PendingKeyboardChoice = -1;
  }
  fs::path path = SettingsFilePath();
  // A key whose flag no module has registered (yet) keeps the file's value,
  // else the one its loading put in the environment: an empty value would
  // lose what the player had.
  zt::settings::IniLines old;
  zt::settings::ReadSettingsLines(old, path);
  auto current = [&old](const std::string& key) {
    // A registered flag is believed even when it is empty, so a key bind the player cleared is
    // saved as cleared. The file and the environment are asked only for unregistered flags.
    if (rex::cvar::FlagExists(key)) return rex::cvar::GetFlagByName(key);
    return zt::settings::SettingsGetValue(old, key, ReadFlagOrEnv(key));
  };
  zt::settings::IniLines lines;
  lines.emplace_back(kGameSettingsHeader);
  // The list is built from the catalogue and the key binds alone. Lines with other keys are not
  // copied into it from the old file.
  for (const SettingDef& s : GetSettingCatalogue()) lines.push_back(s.key + " = " + current(s.key));
  lines.emplace_back(kKeyboardHeader);
  for (const KeyBind& kb : DefaultKeyBinds()) lines.push_back(kb.flag + " = " + current(kb.flag));
  std::string error;
  if (zt::settings::WriteSettingsFile(lines, path, &error)) {
    REX_CORE_INFO("[settings] saved to {}", PathToUtf8(path));
  } else {
    REX_CORE_WARN("[settings] {}; the settings file keeps its old content", error);
  }
  // Sent even when the write above failed, because the profiles have a file of their own.
  Route(CommandModule::kProfiles, "ztvx.profiles.save", "", "");
}

// The host's audio queue in milliseconds: the output's own queue length for
// audio_maxqframes, at 256 samples a frame and 48 kHz, unless compensation
// is off.
double AudioQueueMs() {
  if (rex::cvar::GetFlagByName("audio_sync_compensation") == "false") return 0;
  const long long v = LeadingInteger(rex::cvar::GetFlagByName("audio_maxqframes"));
  // The flag's text may hold a number wider than 32 bits; clamping it first keeps the cast from
  // changing its value.
  const uint32_t frames = rex::audio::QueueFramesFor(static_cast<int32_t>(
      std::clamp<long long>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
  // Six frames, for example, are 6 x 256 = 1536 samples, and 1536 x 1000 / 48000 = 32 ms.
  return static_cast<double>(frames) * rex::audio::kFrameSamples * 1000.0 / rex::audio::kSampleRate;
}

std::string Calibrate(std::string_view sound_late, std::string_view picture_late) {
  const SettingDef* setting = FindSetting("audio_offset");
  if (!setting) return {};
  // Text that does not begin with a number counts as 0 ms.
  double s = LeadingNumber(sound_late).value_or(0);
  double p = LeadingNumber(picture_late).value_or(0);
  double q = AudioQueueMs();
  // Sound taps 120 ms late, picture taps 20 ms late and a 32 ms queue leave 120 - 20 - 32 = 68 ms.
  // The choice nearest to that is answered, counted from 1. The flag itself is not changed here,
  // so the page has to send a set for the suggestion to count.
  double a = s - p - q;
  size_t chosen = NearestChoice(*setting, a, setting->defaultIndex, kNoDistance);
  REX_CORE_INFO(
      "[settings] calibration: sound taps {:.1f} ms late, picture taps {:.1f} ms late, audio queue {:.1f} ms -> "
      "audio offset {:.1f} ms, using {} ms",
      s, p, q, a, setting->choices[chosen].value);
  return std::to_string(chosen + 1);
}

std::string CalibrateInput(std::string_view picture_late) {
  const SettingDef* setting = FindSetting("input_offset");
  if (!setting) return {};
  double p = LeadingNumber(picture_late).value_or(0);
  // The picture's lateness is used as it is. The audio queue plays no part, unlike in Calibrate.
  size_t chosen = NearestChoice(*setting, p, setting->defaultIndex, kNoDistance);
  REX_CORE_INFO("[settings] calibration: picture taps {:.1f} ms late -> input offset {} ms", p,
                setting->choices[chosen].value);
  return std::to_string(chosen + 1);
}

std::string RestartNeeded() {
  for (const auto& [key, baseline] : State().restart_baseline) {
    std::string current = rex::cvar::GetFlagByName(key);
    // An empty text on either side means the value is not known, for instance because its flag is
    // not registered, so it is not taken for a change.
    if (baseline.empty() || current.empty() || baseline == current) continue;
    double a = 0, b = 0;
    // A flag may read back in another form: "60" and "60.000000" differ as text but not as
    // numbers, and need no restart. Both texts must be numbers throughout, so "display" against
    // "60" does count as a change.
    if (WholeNumber(baseline, a) && WholeNumber(current, b) && std::fabs(a - b) < 1e-6) continue;
    return "1";
  }
  return "0";
}

// Starts a new copy of the game with this one's arguments and ends this
// one; returns only when the new copy could not be started.
void RestartGame() {
  // Nothing is saved here. The new copy reads the settings file, so changes that have not been
  // saved with ztvx.save are lost.
  REX_CORE_INFO("[settings] restarting the game to apply settings");
  std::error_code ec;
  // With an error code passed in, a failure gives an empty path instead of an exception.
  fs::path folder = fs::current_path(ec);
  uint32_t error = rex::process::StartProcess(rex::process::OwnExecutablePath(), rex::process::OwnArguments(), folder);
  if (error == 0) {
    rex::process::EndOwnProcess(0);
    return;
  }
  REX_CORE_ERROR("[settings] could not start a new copy of the game (error {})", error);
}

std::string ResetKeys() {
  // Sets the flags directly, so keys given on the command line are reset as well. The save command
  // then writes them out; it locks the command mutex a second time on this thread.
  for (const KeyBind& kb : DefaultKeyBinds()) rex::cvar::SetFlagByName(kb.flag, kb.keys);
  SettingsCommand("ztvx.save", "", "");
  REX_CORE_INFO("[keyboard] default keys restored");
  return "ok";
}

std::string MillisecondsSinceFirstCall() {
  using Clock = std::chrono::steady_clock;
  // Fixed by the first call, which therefore answers close to 0.000; later answers are useful as
  // differences. A steady clock is not moved when the system time is set.
  static const Clock::time_point origin = Clock::now();
  return fmt::format("{:.3f}", std::chrono::duration<double, std::milli>(Clock::now() - origin).count());
}

std::string KeepUiRect(std::string_view text) {
  std::string s(text);
  float r[4];
  auto& keep = State().keep_ui_rect;
  // All four numbers must be there, as in "0,0,1280,720". With fewer, part of r would be unset, so
  // nothing is passed on.
  if (std::sscanf(s.c_str(), "%f,%f,%f,%f", &r[0], &r[1], &r[2], &r[3]) == 4 && keep) keep(r[0], r[1], r[2], r[3]);
  return {};
}

}  // namespace

const std::vector<KeyBind>& DefaultKeyBinds() {
  // The order here is the order of the lines in the saved file. An entry with empty keys is still
  // needed: IsLoadedKey and Save go through this list, so a bind missing from it would be neither
  // loaded nor saved.
  static const std::vector<KeyBind> binds = {
      {"keybind_a", "S,Return"},
      {"keybind_b", "D,Backspace"},
      {"keybind_x", "A"},
      {"keybind_y", "W"},
      {"keybind_dpad_up", "Up"},
      {"keybind_dpad_down", "Down"},
      {"keybind_dpad_left", "Left"},
      {"keybind_dpad_right", "Right"},
      {"keybind_left_shoulder", "Q"},
      {"keybind_right_shoulder", "E"},
      {"keybind_left_trigger", "Space"},
      {"keybind_right_trigger", "Space"},
      {"keybind_start", "Escape"},
      {"keybind_back", "Tab"},
      {"keybind_guide", ""},
      {"keybind_lstick_up", ""},
      {"keybind_lstick_down", ""},
      {"keybind_lstick_left", ""},
      {"keybind_lstick_right", ""},
      {"keybind_lstick_press", ""},
      {"keybind_rstick_up", ""},
      {"keybind_rstick_down", ""},
      {"keybind_rstick_left", ""},
      {"keybind_rstick_right", ""},
      {"keybind_rstick_press", ""},
  };
  return binds;
}

// The runtime's user folder is the Documents folder the launcher uses.
fs::path SettingsFilePath() { return zt::settings::GetSettingsPath(); }

// GuardShaderCache finds the shaders folder next to this marker, so moving the marker also moves
// the folder that gets cleared.
fs::path StartMarkerPath() { return SettingsFilePath().parent_path() / "cache" / "starting.txt"; }

bool CameFromCommandLine(std::string_view name) {
  return rex::cvar::GetFlagSource(name) == rex::cvar::kSourceCommandLine;
}

// False means that a registered flag refused the text. An unregistered flag counts as success,
// because the environment then carries the value and ReadFlagOrEnv finds it there.
bool SetFlagOrEnv(std::string_view name, std::string_view value) {
  if (rex::cvar::SetFlagByName(name, value)) return true;
  bool refused = rex::cvar::FlagExists(name);
  if (refused) {
    REX_CORE_WARN("[settings] {} refused the value \"{}\" and keeps \"{}\"", name, EscapeControl(value),
                  rex::cvar::GetFlagByName(name));
  }
  rex::process::SetEnv(EnvName(name), value);
  return !refused;
}

void SetFlagUnlessCommandLine(std::string_view name, std::string_view value) {
  if (!CameFromCommandLine(name)) SetFlagOrEnv(name, value);
}

std::string ReadFlagOrEnv(std::string_view name) {
  std::string text = rex::cvar::GetFlagByName(name);
  // A registered flag whose value is empty also falls through to the environment.
  if (!text.empty()) return text;
  return rex::process::GetEnv(EnvName(name)).value_or("");
}

// Searches by id, the page's name for a setting, which need not equal the key that names its flag.
// Callers must handle null, since page items served by modules may not be catalogue settings.
const SettingDef* FindSetting(std::string_view id) {
  for (const SettingDef& s : GetSettingCatalogue()) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

size_t ChoiceIndexOf(const SettingDef& setting, std::string_view text) {
  // The exact text is tried first, which is how choices that are words, such as "display", are
  // found. After that the number decides, so a flag reading "60.000000" finds the choice "60".
  // Text that is neither gives the default.
  for (size_t i = 0; i < setting.choices.size(); ++i) {
    if (setting.choices[i].value == text) return i;
  }
  std::optional<double> x = LeadingNumber(text);
  if (!x) return setting.defaultIndex;
  return NearestChoice(setting, *x, setting.defaultIndex, 1e17);
}

size_t CurrentChoiceIndex(const SettingDef& setting) {
  return ChoiceIndexOf(setting, rex::cvar::GetFlagByName(setting.key));
}

void ApplyWindowMode(std::string_view value) {
  // Borderless is a window too: fullscreen becomes false and window_borderless true. A
  // --fullscreen on the command line keeps its value, while window_borderless is set in either
  // case.
  if (!CameFromCommandLine("fullscreen")) rex::cvar::SetFlagByName("fullscreen", value == "fullscreen" ? "true" : "false");
  rex::cvar::SetFlagByName("window_borderless", value == "borderless" ? "true" : "false");
}

void RecordRestartBaseline(const AppliedSettings& applied) {
  std::lock_guard lock(CommandMutex());
  auto& baseline = State().restart_baseline;
  baseline.clear();
  for (const SettingDef& s : GetSettingCatalogue()) {
    if (!s.restartRequired) continue;
    // The text applied at loading is preferred, because a flag that is not registered yet could
    // not supply it. Settings kept from the command line are not in applied and are read from
    // their flag.
    auto it = applied.find(s.key);
    baseline.emplace_back(s.key, it != applied.end() ? it->second : rex::cvar::GetFlagByName(s.key));
  }
}

std::vector<std::pair<std::string, std::string>> RestartBaseline() {
  std::lock_guard lock(CommandMutex());
  return State().restart_baseline;
}

double DisplayRefreshRate() {
  double hz = rex::display::MainDisplayRefreshRate();
  // A rate of 1 Hz or less is treated as unknown and becomes 0, which ApplyFrameRate's lower bound
  // of 24 then rejects.
  return hz > 1 ? hz : 0;
}

void ApplyFrameRate() {
  if (CameFromCommandLine("video_mode_refresh_rate")) return;
  std::string text = FLAG_frame_rate.get();
  double display = DisplayRefreshRate();
  double n = LeadingNumber(text).value_or(0);
  // The rate for "display" and "unlocked": a 144 Hz display gives 144, an unknown one or one below
  // 24 Hz gives 60, and 240 is the ceiling.
  double rate = std::min(display >= 24 ? display : 60.0, 240.0);
  bool vsync = true;
  bool display_sync = true;
  // The tolerance lets 60 fps count as the display's own rate on a 59.94 Hz display. On a 60 Hz
  // display 120 is too far off, so the frames are timed without it.
  auto near_display = [display](double r) { return display >= 24 && std::fabs(r - display) < 1.5; };
  bool unlocked = text == "unlocked";
  // Text that is neither "unlocked" nor a number from 24 up keeps the values set above, so "10"
  // acts like "display".
  if (unlocked) {
    vsync = false;
    display_sync = near_display(rate);
  } else if (text != "display" && n >= 24) {
    rate = std::min(n, 240.0);
    display_sync = near_display(rate);
  }
  SetFlagUnlessCommandLine("vsync", vsync ? "true" : "false");
  SetFlagUnlessCommandLine("vblank_display_sync", display_sync ? "true" : "false");
  // Set without asking about the command line, since that case returned at the top.
  rex::cvar::SetFlagByName("video_mode_refresh_rate", rex::cvar::FormatDouble(rate));
  if (unlocked) {
    REX_CORE_INFO("[settings] frame rate unlocked (display {:.0f} Hz)", display);
  } else {
    REX_CORE_INFO("[settings] frame rate {} -> {:.0f} fps, {} (display {:.0f} Hz)", EscapeControl(text), rate,
                  display_sync ? "on the display's refresh" : "from a timer", display);
  }
}

void LogVideoSettings() {
  // Reads through the environment as well, because some of these flags may not be registered yet
  // when loading ends.
  auto entry = [](const SettingDef& s) { return s.label + " " + s.choices[ChoiceIndexOf(s, ReadFlagOrEnv(s.key))].label; };
  std::string text;
  for (const SettingDef& s : GetSettingCatalogue()) {
    if (s.page != "video") continue;
    if (!text.empty()) text += ", ";
    text += entry(s);
  }
  if (const SettingDef* layout = FindSetting("layout")) text += ", " + entry(*layout);
  REX_CORE_INFO("[settings] video: {}", text);
}

void UpdateGameVolume() {
  // Compared after clamping, so a change from 3 to 5 is no change: both count as 2. The early
  // return keeps repeated calls from setting the gain and logging each time.
  double v = std::clamp(FLAG_game_volume.get(), 0.0, 2.0);
  if (v == LastGameVolume) return;
  LastGameVolume = v;
  rex::audio::SetOutputGain(static_cast<float>(v));
  REX_CORE_INFO("[settings] game volume x{:.2f}", v);
}

void NoteGameRunning() {
  // The exchange lets the first caller through and turns later ones away, so a call in every frame
  // touches the file system once.
  if (g_game_running.exchange(true)) return;
  std::error_code ec;
  fs::remove(StartMarkerPath(), ec);
}

void NoGameFiles() {
  const fs::path folder = rex::filesystem::GetExecutableFolder();
  const fs::path launcher = folder / kLauncherFileName;
  REX_CORE_ERROR("[settings] no game files found (a \"Game Files\" folder with default.xex next to the game)");
  std::error_code ec;
  rex::ui::MessageBoxRequest box;
  box.caption = kBoxCaption;
  // A missing launcher and an error while looking are treated alike: there is nothing to offer, so
  // the box only explains where the game files belong.
  if (!fs::exists(fs::status(launcher, ec)) || ec) {
    box.icon = rex::ui::MessageBoxIcon::kError;
    box.buttons = rex::ui::MessageBoxButtons::kOk;
    box.text = std::string("The game files were not found.\n\n") +
               "Put your unpacked copy of Zantorra (the folder with default.xex) next to " + kProgramFileName +
               ", in a folder named \"Game Files\".";
    rex::ui::ShowMessageBox(box);
  } else {
    box.icon = rex::ui::MessageBoxIcon::kInformation;
    box.buttons = rex::ui::MessageBoxButtons::kYesNo;
    box.text =
        "Your copy of Zantorra has not been set up yet.\n\n"
        "Open the launcher to choose your game files?";
    if (rex::ui::ShowMessageBox(box) == rex::ui::MessageBoxAnswer::kYes) {
      rex::process::StartProcess(launcher, {}, folder);
    }
  }
  // The reason stays in the log file even though the process ends at once.
  rex::FlushLogs();
  rex::process::EndOwnProcess(1);
}

void LoadSettings() {
  rex::RegisterLogCategory("core");
  // Must run before WriteStartMarker. The other way round it would find this run's own marker and
  // clear the shaders at every start.
  GuardShaderCache();
  WriteStartMarker();
  // A render scale given on the command line also keeps the setting that
  // would derive one.
  bool keep_resolution = CameFromCommandLine("draw_resolution_scale_x") || CameFromCommandLine("draw_resolution_scale_y");
  auto applies = [keep_resolution](std::string_view key) {
    return !CameFromCommandLine(key) && !(keep_resolution && key == "resolution_scale");
  };
  for (const KeyBind& kb : DefaultKeyBinds()) {
    if (!CameFromCommandLine(kb.flag)) SetFlagOrEnv(kb.flag, kb.keys);
  }
  AppliedSettings applied;
  // Defaults go in before the file is read, so a key the file lacks, or whose value is refused,
  // still ends up with a usable value. applied keeps the texts for the restart baseline.
  for (const SettingDef& s : GetSettingCatalogue()) {
    if (!applies(s.key)) continue;
    const std::string& value = s.choices[s.defaultIndex].value;
    SetFlagOrEnv(s.key, value);
    applied[s.key] = value;
  }
  fs::path path = SettingsFilePath();
  zt::settings::IniLines lines;
  if (zt::settings::ReadSettingsLines(lines, path)) {
    int count = 0;
    std::string legacy_window = ApplyFileLines(lines, applied, count, applies);
    bool window_from_command_line = CameFromCommandLine("window_mode");
    // Files from before window_mode existed say fullscreen = true/false.
    if (!legacy_window.empty() && !window_from_command_line && !zt::settings::SettingsHasKey(lines, "window_mode")) {
      // Anything other than "false" counts as fullscreen.
      std::string mode = legacy_window == "false" ? "windowed" : "fullscreen";
      SetFlagOrEnv("window_mode", mode);
      applied["window_mode"] = mode;
    }
    // applied holds the mode that won: the default, the file's value or the translated old line. A
    // mode from the command line was kept out of applied, so it is read from the flag.
    ApplyWindowMode(window_from_command_line ? FLAG_window_mode.get() : applied["window_mode"]);
    RecordRestartBaseline(applied);
    REX_CORE_INFO("[settings] loaded {} setting(s) from {}", count, PathToUtf8(path));
  } else {
    // With no file the runtime's window flags keep their own values, unless
    // the command line chose a window mode.
    if (CameFromCommandLine("window_mode")) ApplyWindowMode(FLAG_window_mode.get());
    RecordRestartBaseline(applied);
  }
  // Comes after the file, because it derives the vsync and refresh flags from the frame_rate value
  // loaded above.
  ApplyFrameRate();
  LogVideoSettings();
}

std::string SettingsCommand(std::string_view command, std::string_view first, std::string_view second) {
  // Held for the whole command, including a module's handler. Handlers lock their own mutex inside
  // this one, so that is the order to keep.
  std::lock_guard lock(CommandMutex());
  if (command == "ztvx.count" || command == "ztvx.key" || command == "ztvx.note") {
    return PageCommand(command, first, second);
  }
  if (command == "ztvx.log") {
    REX_CORE_INFO("[ui] {}", EscapeControl(first));
    return {};
  }
  if (command == "ztvx.save") {
    Save();
    return "ok";
  }
  if (StartsWith(command, "ztvx.metro.")) return Route(CommandModule::kMetronome, command, first, second);
  if (StartsWith(command, "ztvx.hit.")) return Route(CommandModule::kHit, command, first, second);
  if (StartsWith(command, "ztvx.speed.")) return Route(CommandModule::kSpeed, command, first, second);
  if (StartsWith(command, "ztvx.autoplay.")) return Route(CommandModule::kAutoplay, command, first, second);
  if (command == "ztvx.ui.keep") return KeepUiRect(first);
  if (command == "ztvx.time") return MillisecondsSinceFirstCall();
  if (command == "ztvx.calibrate") return Calibrate(first, second);
  if (command == "ztvx.calibrate_input") return CalibrateInput(first);
  if (command == "ztvx.restart_needed") return RestartNeeded();
  if (command == "ztvx.restart") {
    RestartGame();
    return "ok";
  }
  if (command == "ztvx.keys.reset") return ResetKeys();
  bool item_command = IsItemCommand(command);
  bool action = command == "ztvx.action";
  // The keyboard module is asked first. An action it does not claim goes to the profiles module
  // without a test, and an item neither module claims is looked up in the catalogue.
  if ((action && RouteTakes(CommandModule::kKeyboard, &CommandRoute::is_action, first)) ||
      (item_command && RouteTakes(CommandModule::kKeyboard, &CommandRoute::is_item, first))) {
    return Route(CommandModule::kKeyboard, command, first, second);
  }
  if (StartsWith(command, "ztvx.profiles.") || action ||
      (item_command && RouteTakes(CommandModule::kProfiles, &CommandRoute::is_item, first))) {
    return Route(CommandModule::kProfiles, command, first, second);
  }
  if (item_command) return ItemCommand(command, first, second);
  return {};
}

// Lets a caller keep other threads' commands out over several steps. The mutex is recursive, so
// the holder can still call SettingsCommand itself.
SettingsCommandLock::SettingsCommandLock() { CommandMutex().lock(); }
SettingsCommandLock::~SettingsCommandLock() { CommandMutex().unlock(); }

void SetCommandRoute(CommandModule module, CommandRoute route) {
  std::lock_guard lock(CommandMutex());
  // A route with an empty command withdraws the module instead of being stored.
  if (route.command) {
    State().routes[module] = std::move(route);
  } else {
    State().routes.erase(module);
  }
}

void SetKeepUiRect(std::function<void(float, float, float, float)> keep) {
  std::lock_guard lock(CommandMutex());
  State().keep_ui_rect = std::move(keep);
}

std::string PortStringTable() {
  // Texts whose keys are not built from the catalogue or the menu model. An action item's key has
  // an underscore where its id has a colon: "action:rename_p1" appears here as
  // ZTVX_T_action_rename_p1.
  static constexpr std::pair<const char*, const char*> kFixed[] = {
      {"ZTVX_SETTINGS", "ZTVX Settings"},
      {"ZTVX_OPEN", "Open"},
      {"ZTVX_T_profile_p1", "Player 1"},
      {"ZTVX_T_profile_p2", "Player 2"},
      {"ZTVX_T_controller_p1", "Player 1 Controller"},
      {"ZTVX_T_action_rename_p1", "Rename Player 1"},
      {"ZTVX_T_action_rename_p2", "Rename Player 2"},
      {"ZTVX_T_action_new_profile", "New Profile"},
      {"ZTVX_CREATE", "Create"},
      {"ZTVX_NONE", "None"},
      {"ZTVX_RESET", "Reset"},
      {"ZTVX_DPAD_ARROWS", "Arrow Keys"},
      {"ZTVX_DPAD_NUMPAD", "Numpad 8 4 2 6"},
      {"ZTVX_DPAD_IJKL", "I J K L"},
      {"ZTVX_T_keyboard_dpad", "D-pad"},
      {"ZTVX_T_action_bind_a", "A (green)"},
      {"ZTVX_T_action_bind_b", "B (red)"},
      {"ZTVX_T_action_bind_x", "X (blue)"},
      {"ZTVX_T_action_bind_y", "Y (yellow)"},
      {"ZTVX_T_action_bind_lb", "LB (speed down)"},
      {"ZTVX_T_action_bind_rb", "RB (speed up)"},
      {"ZTVX_T_action_bind_triggers", "Triggers (Bonus Run)"},
      {"ZTVX_T_action_bind_start", "Start (pause)"},
      {"ZTVX_T_action_keys_reset", "Reset Keys"},
      {"ZTVX_SPEED_LABEL", "Scroll Speed"},
      {"ZTVX_SPEED_HINT", "~~{LB}~~ Change ~~{RB}~~"},
      {"ZTVX_BPM", "BPM"},
      {"ZTVX_LENGTH", "Length"},
      {"ZTVX_RESTART_NOTE", "A new Resolution or Frame Rate applies after a restart"},
      {"ZTVX_RESTART_TITLE", "Restart needed"},
      {"ZTVX_RESTART_INFO",
       "Your settings are saved. Some of the changes only take effect after a restart. Restart the game now?"},
      {"ZTVX_CAL_SOUND_INTRO", "Sound test. Press ~~{A}~~ on every beat"},
      {"ZTVX_CAL_SOUND_RUN", "Press ~~{A}~~ on every beat"},
      {"ZTVX_CAL_PICTURE_INTRO", "Picture test. No sound this time"},
      {"ZTVX_CAL_PICTURE_RUN", "Press ~~{A}~~ every time a bar reaches the line"},
      {"ZTVX_CAL_BEGIN", "Press ~~{A}~~ to begin"},
      {"ZTVX_CAL_RESULT", "Suggested offsets. Press ~~{A}~~ to save"},
      {"ZTVX_CAL_FAILED", "Those taps were too uneven. Let us try again"},
      {"ZTVX_CAL_READY", "Get ready"},
      {"ZTVX_CAL_TAP_M3", "-3 / 16"},
      {"ZTVX_CAL_TAP_M2", "-2 / 16"},
      {"ZTVX_CAL_TAP_M1", "-1 / 16"},
      {"ZTVX_CAL_RING", "O"},
      {"ZTVX_EXIT_GAME", "Exit Game"},
      {"ZTVX_EXIT_TO_MENU", "Exit to Menu"},
      {"ZTVX_RESTART_SONG", "Restart Song"},
      {"ZTVX_REPLAY_SONG", "Replay Song"},
      {"ZTVX_RESTART_SONG_INFO",
       "Are you sure you want to restart this song?  Doing so will mean your current score will not be saved."},
      {"ZTVX_EXIT_GAME_INFO", kExitGameInfo},
      {"ZTVX_X_RESTART", "~~{X}~~ Restart"},
      {"ZTVX_B_LATER", "Not now ~~{B}~~"},
      {"ZTVX_QUIT_TITLE", "Exit Game"},
      {"ZTVX_QUIT_INFO", kQuitInfo},
      {"ZTVX_QUIT_CANCEL", "~~{B}~~ Cancel"},
      {"ZTVX_QUIT_CONFIRM", "Exit ~~{A}~~"},
  };
  std::string out;
  auto line = [&out](std::string_view key, std::string_view text) {
    out.append(key).append(" = ").append(text).append("\n");
  };
  for (const auto& [key, text] : kFixed) line(key, text);
  for (const MenuPage& page : zt::settings::BuildMenuModel()) line("ZTVX_T_page_" + page.id, page.title);
  // Gives "0 / 16" to "16 / 16". The three steps below 0 stand in the table above, because their
  // keys spell the minus as M.
  for (int n = 0; n <= 16; ++n) line("ZTVX_CAL_TAP_" + std::to_string(n), std::to_string(n) + " / 16");
  for (const SettingDef& s : GetSettingCatalogue()) {
    line("ZTVX_T_" + s.id, s.label);
    bool offset = s.id == "audio_offset" || s.id == "input_offset";
    for (size_t i = 0; i < s.choices.size(); ++i) {
      // The number in the key is the choice as ztvx.get answers it, counted from 1, so choices[0]
      // of audio_offset is ZTVX_C_audio_offset_1.
      std::string n = std::to_string(i + 1);
      line("ZTVX_C_" + s.id + "_" + n, s.choices[i].label);
      if (offset) line("ZTVX_CAL_" + s.id + "_" + n, s.label + "  " + s.choices[i].label);
    }
  }
  return out;
}

namespace internal {

void ResetSettingsState() {
  std::lock_guard lock(CommandMutex());
  CommandState& st = State();
  // The routes and the keep_ui_rect callback stay in place, because modules that registered at
  // static initialisation would not do so again.
  st.restart_baseline.clear();
  st.PendingKeyboardChoice = -1;
  LastGameVolume = -1;
  g_game_running.store(false);
}

CommandRoute GetCommandRoute(CommandModule module) {
  std::lock_guard lock(CommandMutex());
  auto& routes = State().routes;
  auto it = routes.find(module);
  return it == routes.end() ? CommandRoute() : it->second;
}

}  // namespace internal

}  // namespace ztr

#pragma once
// The game program's settings: settings.ini into runtime flags at start (a
// flag given on the command line wins), the "ztvx." script commands of the
// in-game settings screen, and the game program's added strings.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/rex/cvar.h"
#include "settings/catalogue.h"

namespace ztr {

REX_DECLARE_FLAG(double, game_volume);
REX_DECLARE_FLAG(std::string, window_mode);
REX_DECLARE_FLAG(std::string, frame_rate);

// A runtime key-binding flag with the program's default keys (key names
// separated by commas; empty = no key).
struct KeyBind {
  std::string flag;
  std::string keys;
};
// The 25 keybind_* flags in their fixed order.
const std::vector<KeyBind>& DefaultKeyBinds();

// <user folder>/zantorra/settings.ini, and the start marker
// <user folder>/zantorra/cache/starting.txt.
std::filesystem::path SettingsFilePath();
std::filesystem::path StartMarkerPath();

// Once at start, before the window opens: clears the saved shaders after a
// start that did not finish, sets the key-binding and catalogue defaults,
// applies settings.ini, the window mode and the frame rate, and logs the
// video settings.
void LoadSettings();
// Removes the start marker on its first call of a run.
void NoteGameRunning();

// Tells the player that the game files are missing (offering the launcher
// when it is there) and ends the process with exit code 1. Returns only
// when a test has replaced the process end.
void NoGameFiles();

// True when the flag's value came from the command line.
bool CameFromCommandLine(std::string_view name);
// Sets the flag; a flag that refuses the text keeps its value (the refusal
// is logged as a warning), and the text then goes to the environment as
// REX_<NAME>, as it does for a flag the runtime does not know. False only
// for a refusal.
bool SetFlagOrEnv(std::string_view name, std::string_view value);
void SetFlagUnlessCommandLine(std::string_view name, std::string_view value);
// The flag's text, or REX_<NAME> from the environment when that is empty.
std::string ReadFlagOrEnv(std::string_view name);

const zt::settings::SettingDef* FindSetting(std::string_view id);
// The choice `text` stands for: an exact value, else the numerically
// nearest value (the earlier on a tie), else the default.
size_t ChoiceIndexOf(const zt::settings::SettingDef& setting, std::string_view text);
// ChoiceIndexOf of the current text of the setting's flag.
size_t CurrentChoiceIndex(const zt::settings::SettingDef& setting);

// Sets fullscreen (unless given on the command line) and window_borderless
// for "fullscreen", "windowed" or "borderless".
void ApplyWindowMode(std::string_view value);

// settings.ini key -> value applied at start.
using AppliedSettings = std::map<std::string, std::string, std::less<>>;
// The values in force after start of the settings that need a restart.
void RecordRestartBaseline(const AppliedSettings& applied);
std::vector<std::pair<std::string, std::string>> RestartBaseline();

// frame_rate into video_mode_refresh_rate, vsync and vblank_display_sync.
void ApplyFrameRate();
void LogVideoSettings();
// Hands game_volume (clamped to 0..2) to the audio output when it changed;
// called every frame.
void UpdateGameVolume();
// The main display's refresh rate in Hz, 0 when unknown.
double DisplayRefreshRate();

// The one entry of every "ztvx." script command; returns the answer. Calls
// from the game's main thread and the key-capture thread are serialised by
// one recursive lock, so routed modules may call back in. Lock order: this
// lock before the profiles lock; the profiles module never calls in while
// holding its own.
std::string SettingsCommand(std::string_view command, std::string_view first, std::string_view second);

// Holds the lock of SettingsCommand for a scope: a module's own thread
// that changes flags the commands also change takes it around the change
// and the save that follows.
class SettingsCommandLock {
 public:
  SettingsCommandLock();
  ~SettingsCommandLock();
  SettingsCommandLock(const SettingsCommandLock&) = delete;
  SettingsCommandLock& operator=(const SettingsCommandLock&) = delete;
};

// Modules that answer routed commands plug in here; a module that has not
// registered is absent, and its commands answer empty.
enum class CommandModule { kMetronome, kHit, kSpeed, kAutoplay, kKeyboard, kProfiles };
using CommandHandler =
    std::function<std::string(std::string_view command, std::string_view first, std::string_view second)>;
using ItemTest = std::function<bool(std::string_view)>;
struct CommandRoute {
  CommandHandler command;
  ItemTest is_item;    // keyboard and profiles: items the module serves
  ItemTest is_action;  // keyboard: actions the module runs
};
// An empty route removes the module.
void SetCommandRoute(CommandModule module, CommandRoute route);
// Where "ztvx.ui.keep" hands its rectangle.
void SetKeepUiRect(std::function<void(float, float, float, float)> keep);

// The added string table: "KEY = text\n" lines, built from the catalogue
// and the menu model on every call.
std::string PortStringTable();

namespace internal {
// Puts the module's state back as at process start; for tests.
void ResetSettingsState();
// The module's route as it stands (empty when absent); for tests that put
// the routes of the start back.
CommandRoute GetCommandRoute(CommandModule module);
}  // namespace internal

}  // namespace ztr

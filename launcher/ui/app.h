#pragma once
// The launcher's whole state, owned by the UI thread, and the tasks that run
// on its one worker thread: checking a game copy, inspecting content packs
// and installing. Finished results wait in three slots under one mutex until
// the UI takes them, once per frame.
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/dlc.h"
#include "launcher/game_check.h"
#include "launcher/install.h"
#include "launcher/task_progress.h"
#include "launcher/ui/window.h"
#include "settings/catalogue.h"
#include "settings/settings_file.h"

struct ImFont;

namespace zt::launcher {

using Colour = std::array<float, 4>;  // RGBA

inline constexpr Colour kAccentOrange{1.0f, 0.42f, 0.16f, 1.0f};
inline constexpr Colour kPink{0.96f, 0.26f, 0.55f, 1.0f};
inline constexpr Colour kDim{0.62f, 0.64f, 0.72f, 1.0f};
inline constexpr Colour kGreen{0.42f, 0.86f, 0.46f, 1.0f};
inline constexpr Colour kRed{1.0f, 0.38f, 0.38f, 1.0f};
inline constexpr Colour kAmber{1.0f, 0.78f, 0.30f, 1.0f};

struct App {
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Joins a worker that is still running (after setting its cancel flag)
  // and the pack listing.
  ~App();

  LauncherWindow* mainWindow = nullptr;  // null until the window exists; stays null under --play
  std::filesystem::path launcherFolder;
  ImFont* regularFont = nullptr;
  ImFont* boldFont = nullptr;  // at fontSize
  // The bold font baked at further multiples of fontSize, for libraries
  // whose fonts have one size each.
  std::vector<std::pair<float, ImFont*>> boldSizes;
  float fontSize = 18.0f;
  InstallState installState;
  std::vector<DlcEntry> installedDlc;
  std::optional<GameCheckResult> checkResult;
  std::vector<DlcEntry> dlcCandidates;
  std::thread worker;
  std::atomic<bool> busy{false};
  TaskProgress progress;
  std::mutex resultsMutex;
  std::optional<GameCheckResult> pendingCheck;
  std::optional<std::vector<DlcEntry>> pendingDlc;
  std::optional<std::string> pendingInstall;
  // The installed packs are listed on a thread of their own (reading each
  // package's header), so that a full "DLC" folder never holds up a frame;
  // a listing asked for while one runs follows it. The list waits here,
  // under resultsMutex, like the tasks' results.
  std::optional<std::vector<DlcEntry>> pendingInstalledDlc;
  std::thread lister;
  std::atomic<bool> listing{false};  // a listing is asked for, runs, or its list waits
  std::mutex listMutex;
  bool listRequested = false;  // under listMutex
  bool listerRunning = false;  // under listMutex
  std::string statusText;
  Colour statusColour = kGreen;
  std::vector<const settings::SettingDef*> shownSettings;
  settings::IniLines settingsLines;
  std::filesystem::path settingsPath;
  std::map<std::string, int32_t> choiceIndex;
  std::string settingsMessage;
  bool closeOnStart = true;
  settings::IniLines profileLines;
  std::filesystem::path profilesPath;
  std::array<char, 16> gamertagBuffer{};
  std::string gamertagMessage;

  // Starts `task` on the worker unless one runs (then it is dropped).
  void RunTask(std::function<void()> task);
  // The player chose a game copy.
  void CheckGame(const std::filesystem::path& path);
  // The player chose content packs (files or folders).
  void CheckDlcFiles(const std::vector<std::filesystem::path>& paths);
  // The player dropped files or folders on the window: they are sorted into
  // a game copy or content packs on the worker, which then checks them.
  // Ignored while a task runs.
  void DropFiles(const std::vector<std::filesystem::path>& paths);
  // The player pressed Install.
  void Install();
  // Reads the install state again and has the installed packs listed anew
  // (UI thread); the list arrives through TakeResults.
  void RefreshInstallState();
  // Starts listing the installed packs off the UI thread.
  void ListInstalledPacks();
  // A task or a listing is running: the frame loop keeps drawing instead of
  // waiting for input.
  bool Working() const { return busy.load() || listing.load(); }
  // Takes the finished results into the record (UI thread, once per frame).
  void TakeResults();
};

// What a drop holds: the game copy (the last one found wins) or, without
// one, the files to inspect as content packs.
struct DropPlan {
  std::optional<std::filesystem::path> gameCopy;
  std::vector<std::filesystem::path> dlcCandidates;
};
// Walks dropped folders and looks into the files; runs on the worker. The
// walk stops when the progress's cancel flag is set.
DropPlan ClassifyDroppedFiles(const std::vector<std::filesystem::path>& paths,
                              const TaskProgress* progress = nullptr);

}  // namespace zt::launcher

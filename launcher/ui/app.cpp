#include "launcher/ui/app.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <map>

#include "formats/console_package.h"

namespace zt::launcher {
namespace fs = std::filesystem;
namespace {

constexpr uint32_t kGamePackageType = 0x000D0000;

void TaskThreadMain(App* app, const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    // Each task reports its own failures as results; this only keeps an
    // unforeseen one from ending the launcher.
  }
  app->busy.exchange(false);
  if (app->mainWindow) app->mainWindow->Wake();
}

// The check, with an unforeseen failure (out of memory on a huge package)
// reported as a verdict.
GameCheckResult CheckSafely(const fs::path& path, TaskProgress& progress) {
  try {
    return CheckGameCopy(path, &progress);
  } catch (const std::exception& e) {
    GameCheckResult result;
    result.source_path = path;
    result.title = "Could not read the file";
    result.problems.push_back(std::string("Could not read the file: ") + e.what() + ".");
    return result;
  }
}

DlcEntry InspectSafely(const fs::path& path) {
  try {
    return InspectDlcPackage(path);
  } catch (const std::exception& e) {
    DlcEntry entry;
    entry.path = path;
    entry.status = std::string("Not a DLC package: ") + e.what() + ".";
    return entry;
  }
}

void StoreCheck(App* app, GameCheckResult result) {
  std::lock_guard lock(app->resultsMutex);
  app->pendingCheck = std::move(result);
}

// Inspects each file in order and hands the list over; a cancelled
// inspection hands over nothing.
void InspectAndStore(App* app, const std::vector<fs::path>& files) {
  std::vector<DlcEntry> entries;
  for (const fs::path& file : files) {
    if (IsCancelled(&app->progress)) return;
    entries.push_back(InspectSafely(file));
  }
  if (IsCancelled(&app->progress)) return;
  std::lock_guard lock(app->resultsMutex);
  app->pendingDlc = std::move(entries);
}

// The three tasks of the worker thread; each hands its result over under
// resultsMutex.
void CheckGameTask(App* app, const fs::path& path) { StoreCheck(app, CheckSafely(path, app->progress)); }

void CheckDlcTask(App* app, const std::vector<fs::path>& paths) {
  SetProgressStep(app->progress, "Checking the DLC");
  InspectAndStore(app, CollectDroppedFiles(paths, &app->progress));
}

void InstallTask(App* app, const std::optional<GameCheckResult>& check, const std::vector<DlcEntry>& candidates) {
  std::string error;
  bool ok = true;
  try {
    if (check && check->installable) ok = InstallGameFiles(*check, app->launcherFolder, &app->progress, &error);
    if (ok) {
      SetProgressStep(app->progress, "Installing the DLC");
      // Two packs of one batch that would land on one name: the second is
      // reported, never copied over the first or taken as installed.
      std::map<std::string, std::filesystem::path> landed;
      for (const DlcEntry& entry : candidates) {
        if (!entry.is_dlc) continue;
        const std::string name = CutUtf8(entry.file_name, kDlcNameBytes);
        auto [earlier, fresh] = landed.emplace(name, entry.path);
        if (!fresh && earlier->second != entry.path) {
          error = "could not install " + entry.file_name + ": another pack is already installed as " + name;
          ok = false;
          break;
        }
        if (!InstallDlcPack(entry, app->launcherFolder, &error)) {
          ok = false;
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    ok = false;
    error = e.what();
  }
  std::lock_guard lock(app->resultsMutex);
  app->pendingInstall = ok ? std::string() : (error.empty() ? std::string("unknown error") : error);
}

bool StartsWithXex2(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in && in.read(magic, 4) && std::string_view(magic, 4) == "XEX2";
}

}  // namespace

App::~App() {
  if (worker.joinable()) {
    progress.cancel.exchange(true);
    worker.join();
  }
  if (lister.joinable()) lister.join();
}

void App::RunTask(std::function<void()> task) {
  if (busy.load()) return;
  if (worker.joinable()) worker.join();
  progress.done.exchange(0);
  progress.total.exchange(0);
  progress.cancel.exchange(false);
  SetProgressStep(progress, "");
  busy.exchange(true);
  worker = std::thread(TaskThreadMain, this, std::move(task));
}

void App::CheckGame(const fs::path& path) {
  // Dropped like any task while one runs (an in-window file picker can
  // answer then), and the verdict shown stays.
  if (busy.load()) return;
  checkResult.reset();
  statusText.clear();
  RunTask([this, path] { CheckGameTask(this, path); });
}

void App::CheckDlcFiles(const std::vector<fs::path>& paths) {
  if (busy.load()) return;
  statusText.clear();
  RunTask([this, paths] { CheckDlcTask(this, paths); });
}

void App::DropFiles(const std::vector<fs::path>& paths) {
  if (busy.load() || paths.empty()) return;
  statusText.clear();
  RunTask([this, paths] {
    DropPlan plan = ClassifyDroppedFiles(paths, &progress);
    if (plan.gameCopy) {
      StoreCheck(this, CheckSafely(*plan.gameCopy, progress));
    } else if (!plan.dlcCandidates.empty()) {
      SetProgressStep(progress, "Checking the DLC");
      InspectAndStore(this, plan.dlcCandidates);
    }
  });
}

void App::Install() {
  statusText.clear();
  RunTask([this, check = checkResult, candidates = dlcCandidates] { InstallTask(this, check, candidates); });
}

void App::RefreshInstallState() {
  installState = ReadInstallState(launcherFolder);
  ListInstalledPacks();
}

void App::ListInstalledPacks() {
  std::lock_guard lock(listMutex);
  listRequested = true;
  listing.exchange(true);
  if (listerRunning) return;  // it lists once more before it ends
  // A lister that is not running has left its loop: the join is immediate.
  if (lister.joinable()) lister.join();
  listerRunning = true;
  lister = std::thread([this] {
    for (;;) {
      {
        std::scoped_lock again(resultsMutex, listMutex);
        if (!listRequested) {
          listerRunning = false;
          listing.exchange(pendingInstalledDlc.has_value());
          return;
        }
        listRequested = false;
      }
      std::vector<DlcEntry> entries;
      try {
        entries = ListInstalledDlc(launcherFolder);
      } catch (...) {
        // Out of memory: the list stays empty rather than the launcher ending.
      }
      std::lock_guard results(resultsMutex);
      pendingInstalledDlc = std::move(entries);
    }
  });
}

void App::TakeResults() {
  std::lock_guard lock(resultsMutex);
  if (pendingInstalledDlc) {
    installedDlc = std::move(*pendingInstalledDlc);
    pendingInstalledDlc.reset();
    // A lister still running lists again, or ends and says so.
    std::lock_guard again(listMutex);
    listing.exchange(listerRunning);
  }
  if (pendingCheck) {
    checkResult = std::move(*pendingCheck);
    pendingCheck.reset();
  }
  if (pendingDlc) {
    for (DlcEntry& entry : *pendingDlc) {
      const bool listed = std::any_of(dlcCandidates.begin(), dlcCandidates.end(),
                                      [&](const DlcEntry& c) { return c.path == entry.path; });
      const bool installed = std::any_of(installedDlc.begin(), installedDlc.end(), [&](const DlcEntry& i) {
        return i.file_name == entry.file_name && i.file_size == entry.file_size;
      });
      if (!listed && !installed) dlcCandidates.push_back(std::move(entry));
    }
    pendingDlc.reset();
  }
  if (pendingInstall) {
    if (!pendingInstall->empty()) {
      statusText = "The install did not finish: " + *pendingInstall + ".";
      statusColour = kRed;
    } else {
      statusText = "Installed. Press Play to start the game.";
      statusColour = kGreen;
      checkResult.reset();
      dlcCandidates.clear();
    }
    pendingInstall.reset();
    RefreshInstallState();
  }
}

DropPlan ClassifyDroppedFiles(const std::vector<fs::path>& paths, const TaskProgress* progress) {
  DropPlan plan;
  for (const fs::path& file : CollectDroppedFiles(paths, progress)) {
    formats::PackageReader reader;
    if (formats::OpenConsolePackage(reader, file, nullptr) && reader.content_type == kGamePackageType) {
      plan.gameCopy = file;
    } else {
      plan.dlcCandidates.push_back(file);
    }
  }
  for (const fs::path& dropped : paths) {
    std::error_code ec;
    const fs::path probe = fs::is_directory(dropped, ec) ? dropped / "default.xex" : dropped;
    if (!StartsWithXex2(probe)) continue;
    plan.gameCopy = probe;
    std::erase(plan.dlcCandidates, dropped);
  }
  if (plan.gameCopy) plan.dlcCandidates.clear();
  return plan;
}

}  // namespace zt::launcher

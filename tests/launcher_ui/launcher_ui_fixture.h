#pragma once
// A launcher App over temporary folders (launcher folder, user folder), a
// fake window, and synthetic game copies and packages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/ui/app.h"
#include "launcher/ui/startup.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/process.h"
#include "tests/launcher/launcher_fixture.h"

namespace zt::launcher::test {

// `text` with the line ends the settings files are written with: CR LF on
// Windows, as its text files have them.
inline std::string WrittenLines(std::string text) {
#ifdef _WIN32
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, 1, '\r');
#endif
  return text;
}

class FakeWindow : public LauncherWindow {
 public:
  void Wake() override { ++wakes; }
  void Close() override { ++closes; }
  void OpenFileDialog(const FileDialogRequest& request, FileDialogDone done) override {
    requests.push_back(request);
    done(answer);
  }
  void OpenFolder(const fs::path& folder) override { opened.push_back(folder); }

  std::atomic<int> wakes{0};
  int closes = 0;
  std::vector<FileDialogRequest> requests;
  std::vector<fs::path> answer;
  std::vector<fs::path> opened;
};

class LauncherUiTest : public LauncherTest {
 protected:
  LauncherUiTest() {
    fs::create_directories(launcher());
    fs::create_directories(user());
    rex::filesystem::SetUserFolderOverride(user());
  }
  ~LauncherUiTest() override {
    rex::filesystem::SetUserFolderOverride(std::nullopt);
    rex::process::SetStartOverride({});
  }

  fs::path launcher() const { return dir / "launcher"; }
  fs::path user() const { return dir / "user"; }
  fs::path settingsFile() const { return user() / "zantorra" / "settings.ini"; }
  fs::path profilesFile() const { return user() / "zantorra" / "profiles.ini"; }

  // The App after start-up, with the fake window and the installed packs
  // listed.
  void Start() {
    InitApp(app, launcher());
    app.mainWindow = &window;
    Finish();
  }

  // Waits for the running task and the pack listing (at most 10 s), joins
  // the worker and takes the results, as the frames would.
  void Finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app.busy.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app.busy.load()) << "the task did not finish";
    // The worker wakes the window just after it clears busy: join it so that
    // its wake is counted before the test looks.
    if (app.worker.joinable()) app.worker.join();
    app.TakeResults();
    // Taking an install's result starts a listing.
    while (app.listing.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      app.TakeResults();
    }
    ASSERT_FALSE(app.listing.load()) << "the pack listing did not finish";
  }

  // The install state and the installed packs read again.
  void Refresh() {
    app.RefreshInstallState();
    Finish();
  }

  // A game copy of our own program file and a few content files.
  fs::path WriteGameCopy(const fs::path& folder) {
    WriteFiles(folder, {{"default.xex", ProgramBytes()}, {"Content/a.lvl", "level a"}, {"UI/g.txt", "ggg"}});
    return folder / "default.xex";
  }
  void InstallGame() { WriteFiles(launcher() / "Game Files", {{"default.xex", ProgramBytes()}}); }
  // A content pack of the game (content type 2) with its list of songs.
  fs::path WriteDlc(const fs::path& path, std::string display_name = "Night Pack") {
    fs::create_directories(path.parent_path());
    WritePackage(path, {{"contents.txt", "[Pack]"}, {"pack/data.bin", "pack"}}, GameTitleId(), 2,
                 std::move(display_name));
    return path;
  }

  FakeWindow window;
  App app;
};

}  // namespace zt::launcher::test

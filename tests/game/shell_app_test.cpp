/*
 * Tests the application object and the frame code with the outside world replaced: message boxes,
 * process starts and process ends are recorded in the fixture, and folders point into temporary
 * directories. Some tests call single ZantorraApp methods, others go through rex::RunApp for a
 * whole headless start. The timing tests install a manual clock, so their numbers are exact and
 * need no waiting. Since app, flag and widescreen state is global, TearDown resets it along with
 * the overrides.
 */
#include "game/src/zantorra_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <thread>

#include "game/guest/image_data.h"
#include "game/src/guest_overrides.h"
#include "game/src/settings.h"
#include "game/src/widescreen.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/process.h"
#include "runtime/rex/ui/message_box.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"
#include "tools/program_file_writer.h"

namespace ztr {
namespace {
namespace fs = std::filesystem;
namespace image = zt::guest::image;
using zt::testing::TempDir;
using zt::testing::WriteFile;

class ShellAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    rex::filesystem::SetUserFolderOverride(user_.path());
    rex::filesystem::SetExecutableFolderOverride(exe_folder());
    // Records the request and replies with answer_, which is read at the time of the call, so a
    // test can change the reply between two boxes.
    rex::ui::SetMessageBoxHandler([this](const rex::ui::MessageBoxRequest& r) {
      boxes_.push_back(r);
      return answer_;
    });
    // Stands in for starting a program: it keeps the program path and working folder, and reports
    // 0 without launching anything. Any argument passed to the program fails the test.
    rex::process::SetStartOverride([this](const fs::path& program, const std::vector<std::string>& args,
                                          const fs::path& folder) {
      started_.push_back({program, folder});
      EXPECT_TRUE(args.empty());
      return 0u;
    });
    // Ending the process becomes an entry in ends_, and the caller then goes on running. Tests can
    // therefore check both the exit code and how often an end was asked for.
    rex::process::SetEndOverride([this](int code) { ends_.push_back(code); });
    internal::ResetAppState();
  }
  void TearDown() override {
    // The handlers capture this fixture, so they have to be removed before it is destroyed.
    rex::ui::SetMessageBoxHandler(nullptr);
    rex::process::SetStartOverride(nullptr);
    rex::process::SetEndOverride(nullptr);
    rex::filesystem::SetUserFolderOverride(std::nullopt);
    rex::filesystem::SetExecutableFolderOverride(std::nullopt);
    rex::StopFileLogging();
    for (const char* f : {"headless", "game_data_root", "hid_mappings_file"}) rex::cvar::internal::ResetSource(f);
    internal::ResetAppState();
    internal::ResetWidescreenState();
  }
  // Lies three levels below the temporary root, so its nearest parent folders are under the test's
  // control too. The fixture does not create it; tests that need it on disk do so themselves.
  fs::path exe_folder() const { return root_.path() / "a" / "b" / "bin"; }
  void MakeGame(const fs::path& folder) { WriteFile(folder / "default.xex", "x"); }

  TempDir root_, user_;
  std::vector<rex::ui::MessageBoxRequest> boxes_;
  rex::ui::MessageBoxAnswer answer_ = rex::ui::MessageBoxAnswer::kNo;
  std::vector<std::pair<fs::path, fs::path>> started_;
  std::vector<int> ends_;
};

// The folder does not exist, yet it is kept and no box appears: a path that was given is not
// checked at this step.
TEST_F(ShellAppTest, AGivenGameDataFolderIsUsedUnchanged) {
  rex::ui::WindowedAppContext context;
  ZantorraApp app(context);
  rex::PathConfig paths;
  paths.game_data_root = root_.path() / "nothing here";
  app.ResolveGameDataRoot(paths);
  EXPECT_EQ(paths.game_data_root, root_.path() / "nothing here");
  EXPECT_TRUE(boxes_.empty());
}

// Goes through the three outcomes: without a launcher there is an error box with OK; with one the
// player is asked, and a Yes starts it from its own folder. In all three the game ends with code
// 1, even when the launcher was started.
TEST_F(ShellAppTest, NoGameFilesTellsThePlayerAndEndsWithOne) {
  struct Case {
    bool launcher;
    rex::ui::MessageBoxAnswer answer;
    rex::ui::MessageBoxIcon icon;
    rex::ui::MessageBoxButtons buttons;
    const char* text_start;
    size_t starts;
  };
  const Case cases[] = {
      {false, rex::ui::MessageBoxAnswer::kOk, rex::ui::MessageBoxIcon::kError, rex::ui::MessageBoxButtons::kOk,
#ifdef _WIN32
       "The game files were not found.\n\nPut your unpacked copy of Zantorra (the folder with default.xex) next to "
       "zantorra.exe, in a folder named \"Game Files\".",
#else
       "The game files were not found.\n\nPut your unpacked copy of Zantorra (the folder with default.xex) next to "
       "zantorra, in a folder named \"Game Files\".",
#endif
       0},
      {true, rex::ui::MessageBoxAnswer::kNo, rex::ui::MessageBoxIcon::kInformation,
       rex::ui::MessageBoxButtons::kYesNo,
       "Your copy of Zantorra has not been set up yet.\n\nOpen the launcher to choose your game files?", 0},
      {true, rex::ui::MessageBoxAnswer::kYes, rex::ui::MessageBoxIcon::kInformation,
       rex::ui::MessageBoxButtons::kYesNo, "Your copy of Zantorra has not been set up yet.", 1},
  };
#ifdef _WIN32
  const char* launcher_name = "ZantorraVornax.exe";
#else
  const char* launcher_name = "ZantorraVornax";
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text_start);
    boxes_.clear();
    started_.clear();
    ends_.clear();
    // Removes what the previous case left, so the presence of the launcher depends on this case
    // alone.
    fs::remove_all(exe_folder());
    if (c.launcher) WriteFile(exe_folder() / launcher_name, "");
    answer_ = c.answer;
    rex::LogCapture capture;
    rex::ui::WindowedAppContext context;
    ZantorraApp app(context);
    rex::PathConfig paths;
    app.ResolveGameDataRoot(paths);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Zantorra Vornax");
    EXPECT_EQ(boxes_[0].icon, c.icon);
    EXPECT_EQ(boxes_[0].buttons, c.buttons);
    // rfind with position 0 tests for a prefix, which lets a case give just the beginning of the
    // text.
    EXPECT_EQ(boxes_[0].text.rfind(c.text_start, 0), 0u) << boxes_[0].text;
    ASSERT_EQ(started_.size(), c.starts);
    if (c.starts) {
      EXPECT_EQ(started_[0].first, exe_folder() / launcher_name);
      EXPECT_EQ(started_[0].second, exe_folder());
    }
    EXPECT_EQ(ends_, std::vector<int>{1});
    EXPECT_TRUE(capture.Contains(
        "[settings] no game files found (a \"Game Files\" folder with default.xex next to the game)"));
  }
}

TEST_F(ShellAppTest, StartWithoutGameFilesExitsWithOne) {
  fs::create_directories(exe_folder());
  int code = rex::RunApp({"--headless=true"}, &CreateZantorraApp);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(boxes_.size(), 1u);
  // The code is seen twice, as the return value of RunApp and as one recorded end.
  EXPECT_EQ(ends_, std::vector<int>{1});
}

TEST_F(ShellAppTest, FrameTimingFromAnInjectedClock) {
  rex::ManualClock clock(5'000'000'000);
  rex::ScopedClock scoped(clock);
  // The first update has no earlier frame to measure from, so it yields a nominal 1/60 s whatever
  // the clock shows.
  EXPECT_DOUBLE_EQ(UpdateFrameTiming(), 1.0 / 60.0);
  EXPECT_EQ(GetFrameStats().average_frame_ms, 0.0);  // until the second frame
  clock.AdvanceMilliseconds(20);
  EXPECT_DOUBLE_EQ(UpdateFrameTiming(), 0.020);
  EXPECT_DOUBLE_EQ(GetFrameStats().average_frame_ms, 20.0);
  clock.AdvanceMilliseconds(10);
  EXPECT_NEAR(UpdateFrameTiming(), 0.010, 1e-12);
  EXPECT_NEAR(GetFrameStats().average_frame_ms, 19.0, 1e-9);  // 0.9 x 20 + 0.1 x 10
  // Frames per second stays 0 until half a second of frames has passed.
  for (int i = 0; i < 46; ++i) {
    clock.AdvanceMilliseconds(10);
    UpdateFrameTiming();
  }
  // So far 20 + 10 + 46 x 10 = 490 ms have passed, one step short of the half second.
  EXPECT_EQ(GetFrameStats().frames_per_second, 0.0);  // 0.49 s
  clock.AdvanceMilliseconds(10);
  UpdateFrameTiming();
  rex::ui::FrameStats stats = GetFrameStats();
  EXPECT_NEAR(stats.frames_per_second, 50.0 / 0.5, 1e-9);  // 50 frames in the window of 0.5 s
  // The count takes in the very first update: 1 + 2 + 46 + 1 = 50, while the time measured between
  // them is 500 ms.
  EXPECT_EQ(stats.frame_count, 50u);
}

double g_song_timing_result = 0.0;
int g_song_timing_calls = 0;
// Plays the part of the guest's own function. Floating point results are returned in register f1,
// so the value put there is what rex::Call<float> hands back.
void FakeUpdateSongTiming(rex::PPCContext& ctx, uint8_t*) {
  ++g_song_timing_calls;
  ctx.f[1] = g_song_timing_result;
}

TEST_F(ShellAppTest, FrameUpdateWritesTheGlobalsBigEndianAndRunsTheGame) {
  zt::testing::GuestEnv env;
  env.CommitImage(0x00320000);
  const uint32_t song_timing = image::Read(image::kUpdateSongTiming);
  rex::FunctionTable complete;
  CompleteFunctionTable(complete);
  // The program's hooks are not under test here; later tests run without them.
  UninstallGuestHooks();
  // A completed table must already hold the override at this address; the rest of the test uses a
  // separate table with the fake in it.
  EXPECT_EQ(complete.Find(song_timing), &FrameUpdateOverride);
  // The fake has to be registered before the overrides go in, so that the override finds it as the
  // function to call on to. The returned 0.25 and the call count show that it did.
  env.functions().Register(song_timing, &FakeUpdateSongTiming);
  InstallGuestOverrides(env.functions());
  rex::ManualClock clock;
  rex::ScopedClock scoped(clock);
  auto frame = [&](double result) {
    g_song_timing_result = result;
    return rex::Call<float>(env.ctx(), song_timing);
  };
  // Comparing bit patterns rather than floats makes the check exact, so a value rounded
  // differently would fail.
  auto raw = [&](uint32_t address) { return env.memory().Read<uint32_t>(address); };
  // step is seconds x 60 x 0.01, which is 0.01 for a frame of 1/60 s. The 2000 ms pause counts as
  // 0.1 s, or 6 frames, and gives 0.06.
  struct Case {
    uint64_t pause_ms;
    float seconds;
    float step;
  };
  // The first frame counts 1/60 s; a pause of 2 s is cut to 0.1 s.
  const Case cases[] = {{0, 1.0f / 60.0f, static_cast<float>(1.0 / 60.0 * 60.0) * 0.01f}, {2000, 0.1f, 6.0f * 0.01f}};
  for (const Case& c : cases) {
    clock.AdvanceMilliseconds(c.pause_ms);
    EXPECT_EQ(frame(0.25), 0.25f);  // the game's own result
    EXPECT_EQ(raw(image::kFrameSeconds.address), std::bit_cast<uint32_t>(c.seconds)) << c.pause_ms;
    EXPECT_EQ(raw(image::kPlayFrameStep.address), std::bit_cast<uint32_t>(c.step)) << c.pause_ms;
  }
  EXPECT_EQ(std::bit_cast<float>(raw(image::kPlayFrameStep.address)), 0.06f);
  EXPECT_EQ(g_song_timing_calls, 2);
  EXPECT_EQ(GuestMemoryBase(), env.base());  // the per-frame updates ran with the memory base
}

TEST_F(ShellAppTest, TwoCloseRequestsStartOneWatchdog) {
  // A short delay lets the watchdog fire within the test.
  internal::SetCloseWatchdogDelay(20);
  rex::ui::WindowedAppContext context;
  ZantorraApp app(context);
  rex::LogCapture capture;
  EXPECT_TRUE(app.OnWindowCloseRequested());
  EXPECT_TRUE(app.OnWindowCloseRequested());
  EXPECT_TRUE(capture.Contains("[ztvx] window close requested (close button or Alt+F4)"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls for the first end for at most 5 s, so a slow machine does not fail the test and a
  // missing watchdog does not hang it.
  while (ends_.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Gives a second watchdog, had one been started, time to add its own end before the list is
  // compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(ends_, std::vector<int>{0});
}

TEST_F(ShellAppTest, PresentationSetsControllerMappingsUnlessGiven) {
  rex::ui::WindowedAppContext context;
  ZantorraApp app(context);
  rex::PresentationConfig config;
  app.OnConfigurePresentation(config);
  EXPECT_EQ(config.graphics_plugin, "xenos");
  EXPECT_EQ(fs::path(rex::cvar::GetFlagByName("hid_mappings_file")), exe_folder() / "gamecontrollerdb.txt");

  // Forgets the mappings path that the first call stored, so the flag's value now comes from the
  // command line alone.
  rex::cvar::internal::ResetSource("hid_mappings_file");
  ASSERT_EQ(rex::cvar::ParseCommandLine({"--hid_mappings_file=/mine.txt"}).problems.size(), 0u);
  config.graphics_plugin = "other";
  app.OnConfigurePresentation(config);
  // A plugin name that is already set is kept, just as the mappings file given by the user is.
  EXPECT_EQ(config.graphics_plugin, "other");
  EXPECT_EQ(rex::cvar::GetFlagByName("hid_mappings_file"), "/mine.txt");
}

TEST_F(ShellAppTest, SetUpRunsHeadlessOnASyntheticGameCopy) {
  const fs::path game = exe_folder() / "Game Files";
  zt::tools::ProgramFileSpec spec;
  spec.title_id = 0x5A540001;
  // A single zero-filled data section of 64 bytes is all the content this program file gets.
  spec.sections.push_back({".data", std::vector<uint8_t>(64, 0), 0});
  std::string error;
  fs::create_directories(game);
  ASSERT_TRUE(zt::tools::WriteProgramFile(game / "default.xex", spec, &error)) << error;
  rex::LogCapture capture;
  // No game_data_root is passed: the copy is found because "Game Files" lies in the executable
  // folder. Two frames bound the run.
  int code = rex::RunApp({"--headless=true", "--headless_frames=2"}, &CreateZantorraApp);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(boxes_.empty());
  for (const char* line : {"[ztvx] Zantorra Vornax 1.0.0 (exe from ", "[ztvx] logs and crash dumps: ",
                           "[profiles] 1 profile(s); Player 1 User, Player 2 none",
                           "[ztvx] the game's main thread has ended"}) {
    EXPECT_TRUE(capture.Contains(line)) << line;
  }
  EXPECT_TRUE(fs::exists(user_.path() / "zantorra" / "profiles.ini"));
  bool log_file = false;
  // The folder is searched for the prefix because the rest of the log's file name is not fixed
  // here.
  for (const auto& e : fs::directory_iterator(user_.path() / "zantorra" / "logs")) {
    log_file = log_file || e.path().filename().string().starts_with("zantorra_");
  }
  EXPECT_TRUE(log_file);
}

}  // namespace
}  // namespace ztr

/*
 * Checks the life cycle of the app template, largely by running whole apps through RunApp and
 * looking at the exit code, the recorded calls and the captured log. RecordingApp notes its hooks
 * in a Record owned by the fixture, which outlives the app, and makes a FakeRuntime that notes
 * setup and loading and can fail at either. The main entry set on that runtime plays the guest
 * program, so a test shapes a run by replacing it. Flags, folders and file logging are shared by
 * the whole process, so the fixture puts them back after each test.
 */
#include "runtime/rex/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/present_limit.h"
#include "runtime/rex/ui/message_box.h"
#include "tests/support/test_support.h"

namespace rex {
namespace {

using zt::testing::TempDir;
using zt::testing::WriteFile;

// Which step of the template fails, if any.
enum class FailAt { kNone, kSetup, kLoad, kPlugin };

// Shared by the app and its runtime. The mutex guards calls, because the guest's thread adds to it
// as well; the paths are written by hooks without the lock and read once RunApp has returned.
struct Record {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::filesystem::path user_data, cache, game_data_before, game_data_after;
  void Add(std::string s) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(s));
  }
};

// Each override records its name before it looks at fail_, so the step that fails is still the
// last call on record.
class FakeRuntime : public Runtime {
 public:
  FakeRuntime(PathConfig paths, FailAt fail, Record& record) : Runtime(std::move(paths)), fail_(fail), record_(record) {}
  bool Setup(const PPCImageInfo& image) override {
    record_.Add("Runtime::Setup");
    if (fail_ == FailAt::kSetup) {
      set_last_error("no function table");
      return false;
    }
    // The real setup runs here, whereas LoadModule does not call its base, so the game folder
    // needs no default.xex.
    return Runtime::Setup(image);
  }
  bool LoadModule(std::string_view path) override {
    record_.Add("Runtime::LoadModule " + std::string(path));
    if (fail_ == FailAt::kLoad) {
      set_last_error("cannot load");
      return false;
    }
    return true;
  }

 private:
  FailAt fail_;
  Record& record_;
};

// Has a single null entry, so the image has a table to point at but no guest function. Being
// static, it outlives each image made from it.
const PPCFuncMapping kEmptyTable[] = {{0, nullptr}};

class RecordingApp : public ReXApp {
 public:
  RecordingApp(ui::WindowedAppContext& ctx, FailAt fail, Record& record, std::filesystem::path game)
      : ReXApp(ctx, "testapp", MakeImage(), ""), fail_(fail), record_(record), game_(std::move(game)) {}

  // Static because the constructor calls it for the base class's arguments, before this class's
  // own members exist.
  static PPCImageInfo MakeImage() {
    PPCImageInfo info;
    info.func_mappings = kEmptyTable;
    return info;
  }

  // Notes the paths as the template filled them in, before changing anything. A game folder given
  // by flag is kept; game_ is used only when there is none.
  void ResolveGameDataRoot(PathConfig& paths) override {
    record_.Add("ResolveGameDataRoot");
    record_.user_data = paths.user_data_root;
    record_.cache = paths.cache_root;
    record_.game_data_before = paths.game_data_root;
    if (paths.game_data_root.empty()) paths.game_data_root = game_;
  }
  void PrepareLogFolder(LogConfig& config) override {
    record_.Add("PrepareLogFolder");
    // Reads paths(), so the folders must be settled by the time this hook runs. For the user
    // folder U the log goes to U/testapp/logs.
    config.folder = paths().user_data_root / "logs";
  }
  void OnLoggingReady() override { record_.Add("OnLoggingReady"); }
  void OnConfigurePresentation(PresentationConfig& config) override {
    record_.Add("OnConfigurePresentation");
    // A name no plugin has makes the presentation step fail right after this hook, before the
    // runtime's setup.
    if (fail_ == FailAt::kPlugin) config.graphics_plugin = "no-such-plugin";
  }
  void OnPostSetup() override {
    record_.Add("OnPostSetup");
    // Asks the runtime, not the app, so the test sees that the folder chosen in
    // ResolveGameDataRoot got through to it.
    record_.game_data_after = runtime()->paths().game_data_root;
  }
  void OnGuestThreadExit(uint32_t) override { record_.Add("OnGuestThreadExit"); }

  // The entry captures this, so the app must live until the guest's thread has ended. Apps derived
  // in the tests call this and then set an entry of their own, which takes the place of "guest
  // main".
  std::unique_ptr<Runtime> CreateRuntime(const PathConfig& paths) override {
    auto runtime = std::make_unique<FakeRuntime>(paths, fail_, record_);
    runtime->set_main_entry([this] { record_.Add("guest main"); });
    return runtime;
  }

 private:
  FailAt fail_;
  Record& record_;
  std::filesystem::path game_;
};

class AppTest : public ::testing::Test {
 protected:
  // Points the user and program folders at temporary ones, so a run neither reads nor writes the
  // real ones.
  void SetUp() override {
    filesystem::SetUserFolderOverride(user_.path());
    filesystem::SetExecutableFolderOverride(exe_.path());
    RegisterLogCategory("rex");
  }
  void TearDown() override {
    filesystem::SetUserFolderOverride(std::nullopt);
    filesystem::SetExecutableFolderOverride(std::nullopt);
    // The log file lies under user_, which is destroyed after TearDown, so the file has to be
    // closed first.
    StopFileLogging();
    // A flag keeps its value after RunApp returns and would leak into the next test. A test that
    // sets another flag has to add it to this list.
    for (const char* f : {"headless", "headless_frames", "game_data_root", "user_data_root", "cache_root",
                          "quit_after_frames", "capture_frame", "gfx_backend", "draw_resolution_scale_x",
                          "draw_resolution_scale_y", "resolution_scale", "draw_resolution_divisor", "anisotropic_override",
                          "swap_post_effect", "output_hdr", "output_glow", "frame_step_ms"}) {
      cvar::internal::ResetSource(f);
    }
  }
  // Runs a RecordingApp to its end and gives the exit code. With the default arguments no window
  // is needed, and the run ends when the guest's main returns.
  int RunWith(FailAt fail, std::vector<std::string> args = {"--headless=true"}) {
    return RunApp(args, [&](ui::WindowedAppContext& ctx) {
      return std::make_unique<RecordingApp>(ctx, fail, record_, game_.path());
    });
  }
  TempDir user_, exe_, game_;
  Record record_;
};

TEST_F(AppTest, HooksRunInTheTemplatesOrder) {
  EXPECT_EQ(RunWith(FailAt::kNone), 0);
  std::vector<std::string> expected = {"ResolveGameDataRoot",  "PrepareLogFolder",
                                       "OnLoggingReady",       "OnConfigurePresentation",
                                       "Runtime::Setup",       "Runtime::LoadModule game:\\default.xex",
                                       "OnPostSetup",          "guest main",
                                       "OnGuestThreadExit"};
  // Whole-vector equality also rules out a hook that runs twice. "guest main" after OnPostSetup
  // shows that the guest starts only once setup is complete.
  EXPECT_EQ(record_.calls, expected);
  // The log file went to the folder the hook chose.
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(user_.path() / "testapp" / "logs")) {
    // The name must begin with "testapp_" and end in .log. A missing folder makes the iterator
    // throw, which fails the test as well.
    found |= e.path().filename().string().rfind("testapp_", 0) == 0 && e.path().extension() == ".log";
  }
  EXPECT_TRUE(found);
}

// Each failure must be the last call on record: with kSetup, for instance, "Runtime::LoadModule"
// and OnPostSetup must not appear after "Runtime::Setup".
TEST_F(AppTest, FailingStepEndsWithExitCodeOneAndNoLaterHooks) {
  struct Case {
    FailAt fail;
    std::string last;
  };
  for (const Case& c : {Case{FailAt::kPlugin, "OnConfigurePresentation"}, Case{FailAt::kSetup, "Runtime::Setup"},
                        Case{FailAt::kLoad, "Runtime::LoadModule game:\\default.xex"}}) {
    record_.calls.clear();
    EXPECT_EQ(RunWith(c.fail), 1);
    // back() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(record_.calls.empty());
    EXPECT_EQ(record_.calls.back(), c.last);
    // Each pass starts an app that may open a log file of its own, so the last one is closed
    // before the next run.
    StopFileLogging();
  }
}

TEST_F(AppTest, DefaultFolderSetAndGivenGameDataRoot) {
  TempDir given;
  EXPECT_EQ(RunWith(FailAt::kNone, {"--headless=true", "--game_data_root=" + given.path().string()}), 0);
  EXPECT_EQ(record_.game_data_before, given.path());
  EXPECT_EQ(record_.game_data_after, given.path());
  EXPECT_EQ(record_.user_data, user_.path() / "testapp");
  EXPECT_EQ(record_.cache, user_.path() / "testapp" / "cache");

  // Without one the hook's choice is what the runtime gets.
  cvar::internal::ResetSource("game_data_root");
  // Runs again on the same record; the path fields are overwritten, so the checks below see this
  // run alone.
  EXPECT_EQ(RunWith(FailAt::kNone), 0);
  EXPECT_TRUE(record_.game_data_before.empty());
  EXPECT_EQ(record_.game_data_after, game_.path());
}

TEST_F(AppTest, HeadlessRunEndsAfterTheGivenPresentedFramesWhileTheGuestRuns) {
  // Atomic because the guest's thread counts. It is declared outside RunApp, so it can be read
  // after the app is gone.
  std::atomic<int> presented{0};
  int code = RunApp({"--headless=true", "--headless_frames=3"}, [&](ui::WindowedAppContext& ctx) {
    struct App : RecordingApp {
      using RecordingApp::RecordingApp;
      // The constructor is inherited and takes no extra argument, so the pointer is set on the
      // finished object, before RunApp gets it and calls CreateRuntime.
      std::atomic<int>* presented = nullptr;
      std::unique_ptr<Runtime> CreateRuntime(const PathConfig& paths) override {
        auto runtime = RecordingApp::CreateRuntime(paths);
        // A main loop that never returns: the fourth present waits until
        // the close stops the thread.
        runtime->set_main_entry([p = presented] {
          for (;;) {
            BeginFramePresent();
            // Counted between begin and end. The third end closes the run and the fourth begin
            // does not return, so the count stops at exactly 3; counted before the begin it could
            // reach 4.
            ++*p;
            EndFramePresent();
          }
        });
        return runtime;
      }
    };
    auto app = std::make_unique<App>(ctx, FailAt::kNone, record_, game_.path());
    app->presented = &presented;
    return app;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(presented.load(), 3);
}

// With frame_step_ms the guest's clock stands still between presents and
// moves exactly that step at each; the host's clock is back once the app
// is gone.
TEST_F(AppTest, AFrameStepClockMovesOnlyAtPresentsByTheStep) {
  LogCapture capture;
  std::vector<std::pair<uint64_t, uint64_t>> reads;  // before and after a host pause, per frame
  auto run = [&] {
    reads.clear();
    return RunApp({"--headless=true", "--headless_frames=4", "--frame_step_ms=12.5"}, [&](ui::WindowedAppContext& ctx) {
      struct App : RecordingApp {
        using RecordingApp::RecordingApp;
        std::vector<std::pair<uint64_t, uint64_t>>* reads = nullptr;
        std::unique_ptr<Runtime> CreateRuntime(const PathConfig& paths) override {
          auto runtime = RecordingApp::CreateRuntime(paths);
          runtime->set_main_entry([r = reads] {
            for (;;) {
              // Two reads of the clock around a real pause of 3 ms. They must be equal, as no
              // present lies between them. Only the guest's thread fills the vector while the app
              // runs; the test reads it afterwards.
              const uint64_t before = MonotonicNanoseconds();
              std::this_thread::sleep_for(std::chrono::milliseconds(3));
              r->emplace_back(before, MonotonicNanoseconds());
              BeginFramePresent();
              EndFramePresent();
            }
          });
          return runtime;
        }
      };
      auto app = std::make_unique<App>(ctx, FailAt::kNone, record_, game_.path());
      app->reads = &reads;
      return app;
    });
  };
  ASSERT_EQ(run(), 0);
  // At least 4, not exactly: after the fourth present the loop may take a fifth pair before the
  // next begin stops it.
  ASSERT_GE(reads.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reads[i].first, reads[i].second);
    if (i > 0) {
      // 12.5 ms is 12,500,000 ns. The first frame has no earlier one to compare with, hence the
      // test for i > 0.
      EXPECT_EQ(reads[i].first - reads[i - 1].first, 12'500'000u);
    }
  }
  EXPECT_TRUE(capture.Contains("timing: the game's clock moves 12.500 ms at each present"));
  // With the app gone, the same function must follow the host again, so a pause of 2 ms has to
  // show.
  const uint64_t host = MonotonicNanoseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(MonotonicNanoseconds(), host);
}

TEST_F(AppTest, TheBackEndAndItsOptionsFollowTheFlags) {
  // The second argument matters only for "auto", where true picks the recorder. A back-end named
  // outright is taken whatever it says, as the two lines after these show.
  EXPECT_EQ(ChooseBackend("auto", false), BackendKind::kOpenGl);
  EXPECT_EQ(ChooseBackend("auto", true), BackendKind::kRecorder);
  EXPECT_EQ(ChooseBackend("gl", true), BackendKind::kOpenGl);
  EXPECT_EQ(ChooseBackend("recorder", false), BackendKind::kRecorder);
  EXPECT_FALSE(cvar::SetFlagByName("gfx_backend", "vulkan"));

  struct Case {
    const char *x, *y, *both, *anisotropy, *divisor;
    int scale_x, scale_y, anisotropic, divided;
  };
  const Case cases[] = {
      {"1", "1", "1", "-1", "1", 1, 1, -1, 1},
      {"1", "1", "3", "0", "1", 3, 3, 0, 1},   // resolution_scale where the axes are 1
      {"2", "1", "3", "5", "1", 2, 3, 5, 1},   // an axis of its own wins
      {"9", "0", "1", "1", "0", 4, 1, -1, 1},  // held to 1..4; 1 is no level: the game's own
      {"1", "1", "-2", "7", "1", 1, 1, -1, 1},
      {"2", "3", "2", "-1", "2", 1, 1, -1, 2},  // a divisor leaves the scale at 1
      {"1", "1", "1", "-1", "9", 1, 1, -1, 4},
  };
  // Sets all five flags in each pass, so no value is carried over from the row before. For {"9",
  // "0", ...} the 9 is cut to 4 and the 0 raised to 1, while a divisor of 0 becomes 1 and one of 9
  // becomes 4.
  for (const Case& c : cases) {
    cvar::SetFlagByName("draw_resolution_scale_x", c.x);
    cvar::SetFlagByName("draw_resolution_scale_y", c.y);
    cvar::SetFlagByName("resolution_scale", c.both);
    cvar::SetFlagByName("anisotropic_override", c.anisotropy);
    cvar::SetFlagByName("draw_resolution_divisor", c.divisor);
    const graphics::GlBackendOptions o = GlBackendOptionsFromFlags();
    EXPECT_EQ(o.scale_x, c.scale_x) << c.x << " " << c.both << " " << c.divisor;
    EXPECT_EQ(o.scale_y, c.scale_y) << c.y << " " << c.both << " " << c.divisor;
    EXPECT_EQ(o.anisotropic_override, c.anisotropic) << c.anisotropy;
    EXPECT_EQ(o.divisor, c.divided) << c.divisor;
  }
  cvar::SetFlagByName("draw_resolution_divisor", "1");
}

TEST_F(AppTest, QuitAfterFramesClosesAsFromTheCloseButtonWithTheRecorder) {
  LogCapture capture;
  std::atomic<int> presented{0}, close_requests{0}, attached_null{0};
  // The quit at 3 frames comes well before the headless limit of 10, so a count of 3 can only come
  // from quit_after_frames.
  int code = RunApp({"--headless=true", "--headless_frames=10", "--quit_after_frames=3", "--capture_frame=2",
                     "--swap_post_effect=fxaa", "--output_hdr=true", "--output_glow=0.5"},
                    [&](ui::WindowedAppContext& ctx) {
    struct App : RecordingApp {
      using RecordingApp::RecordingApp;
      std::atomic<int>*presented = nullptr, *close_requests = nullptr, *attached_null = nullptr;
      std::unique_ptr<Runtime> CreateRuntime(const PathConfig& paths) override {
        auto runtime = RecordingApp::CreateRuntime(paths);
        runtime->set_main_entry([p = presented] {
          for (;;) {
            BeginFramePresent();
            ++*p;
            EndFramePresent();
          }
        });
        return runtime;
      }
      bool OnWindowCloseRequested() override {
        // Counts how often the app is asked; returning true lets the close go ahead. One request
        // is expected, the same path a close button takes.
        ++*close_requests;
        return true;
      }
      void AttachBackend(std::shared_ptr<graphics::Backend> backend) override {
        // Does not pass the back-end on; it counts the calls that bring none, which is what an app
        // gets with the recorder.
        if (!backend) ++*attached_null;
      }
    };
    auto app = std::make_unique<App>(ctx, FailAt::kNone, record_, game_.path());
    app->presented = &presented;
    app->close_requests = &close_requests;
    app->attached_null = &attached_null;
    return app;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(presented.load(), 3);
  EXPECT_EQ(close_requests.load(), 1);
  // The recorder's null at start, and null again at closing.
  EXPECT_EQ(attached_null.load(), 2);
  EXPECT_TRUE(capture.Contains("graphics: back-end recorder"));
  EXPECT_TRUE(capture.Contains("capture: the recorder back-end draws no picture; frame 2 is not captured"));
  for (const char* line :
       {"graphics: the recorder draws no picture; output effects not applied: FXAA, glow 0.5",
        "graphics: HDR output is not available with OpenGL on this system; the picture stays in standard range"}) {
    EXPECT_TRUE(capture.Contains(line)) << line;
  }
}

TEST_F(AppTest, AWindowThatCannotBeMadeTellsThePlayerAndEndsWithOne) {
  // With all three variables unset there is no display to find, so opening the window must fail
  // even on a desktop machine.
  zt::testing::ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
      driver("SDL_VIDEODRIVER", nullptr);
  std::vector<ui::MessageBoxRequest> boxes;
  // Takes the place of the real message box, which would wait for a player. It holds a reference
  // to boxes, so it is taken out again before the test ends.
  ui::SetMessageBoxHandler([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return ui::MessageBoxAnswer::kOk;
  });
  LogCapture capture;
  // Empty arguments leave out --headless=true, so this run does try to open a window.
  EXPECT_EQ(RunWith(FailAt::kNone, {}), 1);
  ui::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, ui::MessageBoxIcon::kError);
  EXPECT_NE(boxes[0].text.find("The game window could not be opened."), std::string::npos);
  EXPECT_NE(boxes[0].text.find("no display"), std::string::npos) << boxes[0].text;
  EXPECT_TRUE(capture.Contains("SetupPresentation failed: cannot open the window"));
  // The failure comes after this hook and before the runtime's setup, so no "Runtime::Setup" is on
  // record.
  EXPECT_EQ(record_.calls.back(), "OnConfigurePresentation");
}

TEST_F(AppTest, CommandLineRefusalsEndTheStartAndHelpListsTheFlags) {
  bool created = false;
  // Sets created when RunApp asks for the app, which tells a start refused at the command line
  // from one that got further.
  auto creator = [&](ui::WindowedAppContext& ctx) {
    created = true;
    return std::make_unique<RecordingApp>(ctx, FailAt::kNone, record_, game_.path());
  };
  LogCapture capture;
  EXPECT_EQ(RunApp({"--headless=true", "--headless_frames=abc"}, creator), kExitBadCommandLine);
  EXPECT_FALSE(created);
  EXPECT_TRUE(capture.Contains("command line: flag 'headless_frames' refused the value 'abc'"));
  // An unknown flag is only a warning.
  EXPECT_EQ(RunApp({"--headless=true", "--no_such_flag=1"}, creator), 0);
  EXPECT_TRUE(created);
  EXPECT_TRUE(capture.Contains("command line: unknown flag 'no_such_flag'"));

  // The run before set it to true, so it must be cleared for the check that --help makes no app.
  created = false;
  EXPECT_EQ(RunApp({"--help"}, creator), 0);
  EXPECT_FALSE(created);
}

#ifndef _WIN32
// The guest raises the signal itself and then spins until told to stop, so the run can end only if
// the signal leads to a close that stops the guest's thread.
TEST_F(AppTest, ATerminationRequestRunsTheNormalClose) {
  LogCapture capture;
  std::atomic<int> closings{0};
  int code = RunApp({"--headless=true"}, [&](ui::WindowedAppContext& ctx) {
    struct App : RecordingApp {
      using RecordingApp::RecordingApp;
      std::atomic<int>* closings = nullptr;
      std::unique_ptr<Runtime> CreateRuntime(const PathConfig& paths) override {
        auto runtime = RecordingApp::CreateRuntime(paths);
        // The process is told to end while the game runs on until stopped.
        runtime->set_main_entry([] {
          std::raise(SIGTERM);
          // Current() is asked for inside the entry because it must name the guest's own thread.
          kernel::GuestThread* self = kernel::GuestThread::Current();
          while (!self->stop_requested()) std::this_thread::yield();
        });
        return runtime;
      }
      void OnClosing() override {
        // Counts first and then lets the base class do its part of the closing. Exactly one call
        // and exit code 0 are expected, as for an ordinary end.
        ++*closings;
        RecordingApp::OnClosing();
      }
    };
    auto app = std::make_unique<App>(ctx, FailAt::kNone, record_, game_.path());
    app->closings = &closings;
    return app;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(closings.load(), 1);
  EXPECT_TRUE(capture.Contains("SIGTERM received: closing"));
  EXPECT_TRUE(capture.Contains("closed"));
}
#endif

}  // namespace
}  // namespace rex

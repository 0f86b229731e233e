// The game program's process entry is the application template's (linked
// from rex_main); it runs the app that rex::GetAppCreator names.
#include "game/src/zantorra_app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "console/exports.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/shaders/builtin_shaders.h"
#include "game/src/crash_report.h"
#include "game/src/dlc.h"
#include "game/src/guest_overrides.h"
#include "game/src/input_offset.h"
#include "game/src/keyboard.h"
#include "game/src/modifiers.h"
#include "game/src/particles.h"
#include "game/src/profiles.h"
#include "game/src/settings.h"
#include "game/src/visualizer.h"
#include "game/src/widescreen.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/close_order.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/process.h"
#include "runtime/rex/runtime.h"
#include "settings/settings_file.h"

namespace ztr {
namespace fs = std::filesystem;
namespace image = zt::guest::image;
namespace {

constexpr int kDefaultWatchdogMs = 1500;
constexpr double kMaxFrameSeconds = 0.1;

// The guest function table of the image; it ends with an all-zero row.
const rex::PPCFuncMapping kFunctionTable[] = {{0, nullptr}};

// Frame timing, guarded by its mutex.
struct FrameTimingState {
  uint64_t frame_count = 0;
  int64_t last_frame_ns = 0;
  double average_ms = 0.0;
  int64_t window_start_ns = 0;
  uint64_t window_frames = 0;
  double frames_per_second = 0.0;
};
std::mutex g_timing_mutex;
FrameTimingState g_timing;

std::atomic<bool> CloseWatchdogStarted{false};
std::atomic<int> g_watchdog_ms{kDefaultWatchdogMs};
std::atomic<bool> g_frame_write_failed{false};

ZTR_GUEST_OVERRIDE(image::Read(image::kUpdateSongTiming), FrameUpdateOverride);

// The runtime of this program: the table it takes from the image record is
// completed with the platform's functions and the overrides.
class ZantorraRuntime : public rex::Runtime {
 public:
  ZantorraRuntime(const rex::PathConfig& paths, rex::ui::Pacing pacing) : rex::Runtime(paths), pacing_(pacing) {}
  bool Setup(const rex::PPCImageInfo& image) override {
    if (!rex::Runtime::Setup(image)) return false;
    CompleteFunctionTable(functions());
    zt::console::ConfigureFromRuntime(*this);
    zt::console::StartAudio(*this);
    // Presents keep the console's refresh by the platform's timer unless
    // the window's swap paces them (or nothing does: vsync off).
    double rate = zt::console::platform().video_mode().refresh_rate;
    if (pacing_ == rex::ui::Pacing::kTimer && rate > 0) {
      zt::console::platform().set_present_interval(std::chrono::nanoseconds(static_cast<int64_t>(1e9 / rate)));
    }
    return true;
  }
  // The game's main console thread starts at the game's process entry.
  bool LoadModule(std::string_view console_path) override {
    if (!rex::Runtime::LoadModule(console_path)) return false;
    set_entry_point(image::Read(image::kGameProcessEntry));
    return true;
  }

 private:
  rex::ui::Pacing pacing_;
};

}  // namespace

rex::PPCImageInfo ZantorraImageInfo() {
  rex::PPCImageInfo info;
  info.code_base = 0x82060000;
  info.code_size = 0x00136B0C;
  info.image_base = 0x82000000;
  info.image_size = 0x00320000;
  info.func_mappings = kFunctionTable;
  return info;
}

void CompleteFunctionTable(rex::FunctionTable& table) {
  zt::guest::core::RegisterGuestFunctions(table);
  zt::console::RegisterConsoleFunctions(table);
  InstallGuestOverrides(table);
  InstallGuestHooks();
}

ZantorraApp::ZantorraApp(rex::ui::WindowedAppContext& context)
    : rex::ReXApp(context, "zantorra", ZantorraImageInfo(), "") {
  rex::RegisterLogCategory("core");
}

ZantorraApp::~ZantorraApp() {
  // The provider refers to this app's window.
  SetWindowAspectProvider(nullptr);
  // The hooks call into modules of this program's run.
  UninstallGuestHooks();
}

std::unique_ptr<rex::Runtime> ZantorraApp::CreateRuntime(const rex::PathConfig& paths) {
  return std::make_unique<ZantorraRuntime>(paths, pacing());
}

void ZantorraApp::AttachBackend(std::shared_ptr<rex::graphics::Backend> backend) {
  if (backend) zt::guest::shaders::RegisterHostPrograms();
  zt::console::gfx_model().set_backend(std::move(backend));
}

void ZantorraApp::OnConfigurePresentation(rex::PresentationConfig& config) {
  if (config.graphics_plugin.empty()) config.graphics_plugin = "xenos";
  if (!rex::cvar::HasNonDefaultValue("hid_mappings_file")) {
    fs::path mappings = rex::filesystem::GetExecutableFolder() / "gamecontrollerdb.txt";
    rex::cvar::SetFlagByName("hid_mappings_file", zt::settings::PathToUtf8(mappings));
  }
  LoadSettings();
  if (IsWidescreenActive()) {
    rex::cvar::SetFlagByName("present_letterbox", "false");
    rex::cvar::SetFlagByName("present_safe_area_x", "100");
    rex::cvar::SetFlagByName("present_safe_area_y", "100");
  }
}

void ZantorraApp::OnPostSetup() {
  InstallDlcPackages(*runtime());
  LoadProfiles();
  ApplyProfileSignIns();
  InstallKeyboardRoute();
  InstallSpeedRoute();
  SetFrameStatsProvider(&GetFrameStats);
  // The window's width over its height, 0 without a window.
  const auto WindowAspectLambda = [this] { return WindowAspect(); };
  SetWindowAspectProvider(WindowAspectLambda);
  SetKeepUiRect(&KeepUiRect);
  CrashTest();
}

double ZantorraApp::WindowAspect() const {
  const rex::ui::Window* w = window();
  if (w == nullptr || w->width() <= 0 || w->height() <= 0) return 0.0;
  return double(w->width()) / double(w->height());
}

void ZantorraApp::ResolveGameDataRoot(rex::PathConfig& paths) {
  if (!paths.game_data_root.empty()) return;
  paths.game_data_root = FindGameDataFolder(rex::filesystem::GetExecutableFolder());
  if (paths.game_data_root.empty()) NoGameFiles();
}

void ZantorraApp::PrepareLogFolder(rex::LogConfig& config) {
  PruneLogFolder();
  config.folder = LogFolder();
}

void ZantorraApp::OnLoggingReady() {
  LogStartInfo();
  InstallCrashHandler();
}

void ZantorraApp::OnGuestThreadExit(uint32_t /*thread_id*/) {
  REX_CORE_INFO("[ztvx] the game's main thread has ended");
  REX_CORE_DEBUG("[ztvx] the game presented {} frames", zt::console::platform().gfx().presented_frames());
}

bool ZantorraApp::OnWindowCloseRequested() {
  REX_CORE_INFO("[ztvx] window close requested (close button or Alt+F4)");
  StartCloseWatchdog();
  return true;
}

void ZantorraApp::OnClosing() {
  // Input first: a key capture writes into console memory, so it ends
  // before the runtime.
  StopKeyCapture();
  rex::ReXApp::OnClosing();
}

void ZantorraApp::OnStopHostModules() {
  StopVisualizerCapture();
  if (!StopControllerPolling()) {
    rex::NoteCloseWait("the controller polling thread");
    rex::EndProcessNow("a thread did not end when asked to stop");
    return;  // a test's replaced process end
  }
  // The close has run through the game's threads: the start marker goes
  // here, before a close that ends without destructors (after a lost
  // display) could skip it.
  NoteGameRunning();
}

void StartCloseWatchdog() {
  if (CloseWatchdogStarted.exchange(true)) return;
  // The deadline's thread is the close's: it is joined before "closed".
  rex::ArmCloseDeadline(std::chrono::milliseconds(g_watchdog_ms.load()),
                        fmt::format("the close did not end within {} ms of the close request", g_watchdog_ms.load()));
}

double UpdateFrameTiming() {
  const int64_t now = static_cast<int64_t>(rex::MonotonicNanoseconds());
  std::lock_guard lock(g_timing_mutex);
  FrameTimingState& t = g_timing;
  double result = 1.0 / 60.0;
  if (t.frame_count == 0) {
    t.window_start_ns = now;
  } else {
    const double frame_ms = double(now - t.last_frame_ns) / 1'000'000.0;
    t.average_ms = t.average_ms == 0.0 ? frame_ms : 0.9 * t.average_ms + 0.1 * frame_ms;
    result = frame_ms / 1000.0;
  }
  t.last_frame_ns = now;
  ++t.frame_count;
  ++t.window_frames;
  const double window_seconds = double(now - t.window_start_ns) / 1e9;
  if (window_seconds >= 0.5) {
    t.frames_per_second = double(t.window_frames) / window_seconds;
    t.window_frames = 0;
    t.window_start_ns = now;
  }
  return result;
}

rex::ui::FrameStats GetFrameStats() {
  std::lock_guard lock(g_timing_mutex);
  return {g_timing.average_ms, g_timing.frames_per_second, g_timing.frame_count};
}

void FrameUpdateOverride(rex::PPCContext& ctx, uint8_t* base) {
  const double s = std::min(std::max(UpdateFrameTiming(), 0.0), kMaxFrameSeconds);
  const float frame_seconds = static_cast<float>(s);
  const float play_step = static_cast<float>(s * 60.0) * 0.01f;
  try {
    if (ctx.memory == nullptr) throw rex::GuestError("the context has no console memory");
    ctx.memory->Write<float>(image::kFrameSeconds.address, frame_seconds);
    ctx.memory->Write<float>(image::kPlayFrameStep.address, play_step);
  } catch (const rex::GuestError& e) {
    if (!g_frame_write_failed.exchange(true)) {
      REX_CORE_ERROR("[ztvx] the frame length cannot be written into the game: {}", e.what());
    }
  }
  ApplyParticleQuality(base);
  ApplyAspect(base);
  CallReplaced(ctx, image::Read(image::kUpdateSongTiming));
}

std::unique_ptr<rex::ReXApp> CreateZantorraApp(rex::ui::WindowedAppContext& context) {
  return std::make_unique<ZantorraApp>(context);
}

namespace internal {
void ResetAppState() {
  rex::ResetCloseState();
  std::lock_guard lock(g_timing_mutex);
  g_timing = FrameTimingState{};
  CloseWatchdogStarted = false;
  g_watchdog_ms = kDefaultWatchdogMs;
  g_frame_write_failed = false;
}
void SetCloseWatchdogDelay(int milliseconds) { g_watchdog_ms = milliseconds; }
}  // namespace internal

}  // namespace ztr

rex::AppCreator rex::GetAppCreator() { return &ztr::CreateZantorraApp; }

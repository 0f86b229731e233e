#include "runtime/rex/app.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "runtime/rex/clock.h"
#include "runtime/rex/close_order.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/input/input_script.h"
#include "runtime/rex/present_limit.h"
#include "runtime/rex/process.h"
#include "runtime/rex/runtime_flags.h"
#include "runtime/rex/system/kernel_state.h"
#include "runtime/rex/termination.h"
#include "runtime/rex/ui/display_watch.h"
#include "runtime/rex/ui/message_box.h"
#include "runtime/rex/ui/output_effects.h"
#include "runtime/rex/ui/sdl_window.h"

#ifdef _WIN32
#include <objbase.h>
#endif

#define REX_APP_LOG(level, ...) REX_LOG("rex", level, __VA_ARGS__)

namespace rex {
namespace fs = std::filesystem;
namespace {

constexpr const char* kDefaultGraphicsPlugin = "xenos";
constexpr const char* kMainModulePath = "game:\\default.xex";
constexpr int64_t kFrameIntervalMs = 16;
constexpr int kMaxRenderScale = 4;
constexpr uint64_t kFrameStepClockStartNs = 1'000'000'000'000;

struct AppRegistry {
  std::mutex mutex;
  std::map<std::string, ReXApp::GraphicsPluginFactory> plugins;
  ReXApp::WindowFactory window_factory;
};

AppRegistry& app_registry() {
  static AppRegistry* r = [] {
    auto* reg = new AppRegistry();
    // The graphics emulation: it picks the back-end, which is made once the
    // window exists.
    reg->plugins[kDefaultGraphicsPlugin] = [](ReXApp& app, std::string*) {
      app.SelectBackend(ChooseBackend(FLAG_gfx_backend.get(), FLAG_headless.get()));
      return true;
    };
    reg->window_factory = [](ReXApp& app, const ui::WindowOptions& options, std::string* error) {
      return ui::CreateSdlWindow(app.app_context(), app, app, options, error);
    };
    return reg;
  }();
  return *r;
}

fs::path FlagPath(const cvar::Flag<std::string>& flag) { return fs::path(flag.get()); }

int RenderScale(int32_t axis, int32_t both) { return std::clamp<int32_t>(axis != 1 ? axis : both, 1, kMaxRenderScale); }

// The output effects that are on, said once at start (each takes effect on
// the next frame when it changes later). The recorder draws no picture and
// applies none.
void LogOutputSettings(bool gl) {
  const std::string text = FLAG_swap_post_effect.get();
  bool known = true;
  ui::ParseAntiAliasing(text, &known);
  if (!known) {
    REX_APP_LOG(spdlog::level::warn,
                "graphics: swap_post_effect {} is not none, fxaa or fxaa_extreme; no anti-aliasing", text);
  }
  const std::vector<std::string> on = ui::DescribeOutputEffects(ui::OutputEffectsFromFlags());
  if (!on.empty()) {
    if (gl) {
      REX_APP_LOG(spdlog::level::info, "graphics: output effects on present: {}", fmt::join(on, ", "));
    } else {
      REX_APP_LOG(spdlog::level::info, "graphics: the recorder draws no picture; output effects not applied: {}",
                  fmt::join(on, ", "));
    }
  }
  if (FLAG_output_hdr.get()) {
    REX_APP_LOG(
        spdlog::level::info,
        "graphics: HDR output is not available with OpenGL on this system; the picture stays in standard range");
  }
}

}  // namespace

BackendKind ChooseBackend(std::string_view gfx_backend, bool headless) {
  if (gfx_backend == "gl") return BackendKind::kOpenGl;
  if (gfx_backend == "recorder") return BackendKind::kRecorder;
  return headless ? BackendKind::kRecorder : BackendKind::kOpenGl;
}

graphics::GlBackendOptions GlBackendOptionsFromFlags() {
  graphics::GlBackendOptions options;
  const int32_t both = FLAG_resolution_scale.get();
  options.scale_x = RenderScale(FLAG_draw_resolution_scale_x.get(), both);
  options.scale_y = RenderScale(FLAG_draw_resolution_scale_y.get(), both);
  options.divisor = std::clamp<int32_t>(FLAG_draw_resolution_divisor.get(), 1, kMaxRenderScale);
  if (options.divisor > 1) options.scale_x = options.scale_y = 1;
  const int32_t anisotropy = FLAG_anisotropic_override.get();
  options.anisotropic_override = anisotropy == 0 || (anisotropy >= 2 && anisotropy <= 5) ? anisotropy : -1;
  return options;
}

ReXApp::ReXApp(ui::WindowedAppContext& context, std::string_view name, PPCImageInfo image, std::string_view usage)
    : ui::WindowedApp(context, std::string(name)), image_(image), usage_(usage) {}

ReXApp::~ReXApp() {
  if (runtime_) runtime_->Terminate();
  if (frame_clock_) SetPresentClock(nullptr, 0);
  input::StopInputScript();
  input::set_input_system(nullptr);
  backend_.reset();
  window_.reset();
}

void ReXApp::RegisterGraphicsPlugin(std::string name, GraphicsPluginFactory factory) {
  auto& r = app_registry();
  std::lock_guard lock(r.mutex);
  r.plugins[std::move(name)] = std::move(factory);
}

void ReXApp::SetWindowFactory(WindowFactory factory) {
  auto& r = app_registry();
  std::lock_guard lock(r.mutex);
  r.window_factory = std::move(factory);
}

void ReXApp::Fail(std::string_view step, std::string_view reason) {
  REX_APP_LOG(spdlog::level::critical, "{} failed: {}", step, reason);
  FlushLogs();
}

void ReXApp::FailPresentation(std::string_view reason) {
  Fail("SetupPresentation", reason);
  ui::MessageBoxRequest box;
  box.caption = name();
  box.text = "The game window could not be opened.\n\n" + std::string(reason);
  box.icon = ui::MessageBoxIcon::kError;
  ui::ShowMessageBox(box);
}

void ReXApp::StopGraphics() {
  // The render thread ends here, a frame in flight included; whoever still
  // holds the back-end finds its presents do nothing.
  if (backend_) graphics::StopGlBackend(*backend_);
  AttachBackend(nullptr);
  backend_.reset();
}

void ReXApp::ReleasePresentation() {
  StopGraphics();
  window_.reset();
}

std::unique_ptr<Runtime> ReXApp::CreateRuntime(const PathConfig& paths) { return std::make_unique<Runtime>(paths); }

bool ReXApp::SetupEnvironment() {
  // The folder set from the runtime's flags, with the template's defaults.
  fs::path user_folder = filesystem::GetUserFolder();
  paths_.game_data_root = FlagPath(FLAG_game_data_root);
  paths_.user_data_root = FLAG_user_data_root.get().empty() ? user_folder / name() : FlagPath(FLAG_user_data_root);
  paths_.update_data_root = FlagPath(FLAG_update_data_root);
  paths_.cache_root = FLAG_cache_root.get().empty() ? paths_.user_data_root / "cache" : FlagPath(FLAG_cache_root);
  paths_.metadata_root = FlagPath(FLAG_metadata_root);

  ResolveGameDataRoot(paths_);
  if (paths_.game_data_root.empty()) {
    Fail("SetupEnvironment", "no game data folder was given or found");
    return false;
  }

  // The runtime's configuration file beside the program; the command line
  // and the environment outrank it.
  fs::path config_file = filesystem::GetExecutableFolder() / (name() + ".toml");
  std::vector<std::string> problems = cvar::LoadConfigFile(config_file.string());

  log_config_.folder = filesystem::GetExecutableFolder();
  log_config_.file_prefix = name();
  PrepareLogFolder(log_config_);
  std::string error;
  if (!StartLogging(log_config_, &error)) {
    REX_APP_LOG(spdlog::level::err, "cannot open the log file in {}: {}", log_config_.folder.string(), error);
  }
  for (const std::string& p : problems) REX_APP_LOG(spdlog::level::warn, "{}", p);
  OnLoggingReady();
  return true;
}

bool ReXApp::SetupPresentation() {
  OnConfigurePresentation(presentation_);
  if (presentation_.graphics_plugin.empty()) presentation_.graphics_plugin = kDefaultGraphicsPlugin;

  GraphicsPluginFactory plugin;
  WindowFactory window_factory;
  {
    auto& r = app_registry();
    std::lock_guard lock(r.mutex);
    auto it = r.plugins.find(presentation_.graphics_plugin);
    if (it != r.plugins.end()) plugin = it->second;
    window_factory = r.window_factory;
  }
  if (!plugin) {
    Fail("SetupPresentation", "unknown graphics plug-in '" + presentation_.graphics_plugin + "'");
    return false;
  }
  std::string error;
  if (!plugin(*this, &error)) {
    Fail("SetupPresentation", "the graphics plug-in '" + presentation_.graphics_plugin + "' did not start: " + error);
    return false;
  }
  const bool headless = FLAG_headless.get();
  const bool gl = backend_kind_ == BackendKind::kOpenGl;
  REX_APP_LOG(spdlog::level::info, "graphics: back-end {}", gl ? "OpenGL" : "recorder (nothing is drawn)");
  LogOutputSettings(gl);
  // OpenGL needs a window even headless: a hidden one holds its context.
  if (!headless || gl) {
    if (!window_factory) {
      if (gl) {
        FailPresentation("this build has no window layer for OpenGL");
        return false;
      }
      REX_APP_LOG(spdlog::level::info, "no window layer in this build; running without a window");
    } else {
      ui::WindowOptions options;
      options.title = name();
      options.hidden = headless;
      window_ = window_factory(*this, options, &error);
      if (!window_) {
        FailPresentation("cannot open the window: " + error);
        return false;
      }
    }
  } else {
    REX_APP_LOG(spdlog::level::info, "window: none (headless)");
  }
  const bool shows = window_ != nullptr && !headless;
  pacing_ = ui::ChoosePacingFromFlags(gl && shows);
  if (gl) {
    std::shared_ptr<graphics::GlSurface> surface = window_->gl_surface();
    if (!surface) {
      FailPresentation("the window has no OpenGL surface");
      return false;
    }
    const graphics::GlBackendOptions options = GlBackendOptionsFromFlags();
    REX_APP_LOG(spdlog::level::info, "graphics: render scale {} x {}{}", options.scale_x, options.scale_y,
                options.divisor > 1 ? fmt::format(", drawn at 1/{} of the game's size", options.divisor) : "");
    backend_ = graphics::CreateGlBackend(surface, options, &error);
    if (!backend_) {
      FailPresentation("cannot make an OpenGL 3.3 context: " + error);
      return false;
    }
    // A driver that refuses vertical sync leaves the pacing to the timer.
    if (pacing_ == ui::Pacing::kSwap && !window_->swap_paced()) pacing_ = ui::Pacing::kTimer;
  } else if (FLAG_capture_frame.get() > 0) {
    REX_APP_LOG(spdlog::level::warn, "capture: the recorder back-end draws no picture; frame {} is not captured",
                FLAG_capture_frame.get());
  }
  REX_APP_LOG(spdlog::level::info, "presentation: paced {}",
              ui::DescribePacing(pacing_, FLAG_video_mode_refresh_rate.get()));
  AttachBackend(backend_);
  return true;
}

bool ReXApp::ConstructRuntime() {
  runtime_ = CreateRuntime(paths_);
  if (!runtime_) {
    Fail("ConstructRuntime", "the runtime could not be created");
    return false;
  }
  if (!runtime_->Setup(image_)) {
    Fail("ConstructRuntime", runtime_->last_error());
    return false;
  }
  if (!runtime_->LoadModule(kMainModulePath)) {
    Fail("ConstructRuntime", runtime_->last_error());
    return false;
  }
  input_ = input::CreateHostInputSystem();
  input::set_input_system(input_.get());
  OnPostSetup();
  return true;
}

bool ReXApp::LaunchModule() {
  // A headless run can end after a number of the game's frames; any run
  // closes as from the close button after quit_after_frames presents.
  const int32_t headless_limit = FLAG_headless.get() ? FLAG_headless_frames.get() : 0;
  const int32_t quit_limit = FLAG_quit_after_frames.get();
  if (quit_limit > 0 && (headless_limit <= 0 || quit_limit <= headless_limit)) {
    SetPresentLimit(static_cast<uint64_t>(quit_limit), [this] { app_context().Post([this] { RequestClose(); }); });
  } else if (headless_limit > 0) {
    SetPresentLimit(static_cast<uint64_t>(headless_limit), [this] { app_context().RequestQuit(); });
  }
  // Scripted key events follow the same count of presents.
  input::StartInputScriptFromFlags();
  bool ok = runtime_->LaunchMainThread([this] {
    OnGuestThreadExit(runtime_->main_thread_id());
    guest_exited_ = true;
    app_context().RequestQuit();
  });
  if (!ok) {
    Fail("LaunchModule", runtime_->last_error());
    return false;
  }
  return true;
}

void ReXApp::RunMessageLoop() {
  ui::WindowedAppContext& ctx = app_context();
  while (!ctx.quit_requested()) {
    ctx.RunPending();
    ++frames_run_;
    if (window_) {
      window_->ProcessEvents(kFrameIntervalMs);
    } else {
      // Without a window only a posted task or the quit wakes the loop.
      ctx.WaitForWork();
    }
  }
  ctx.RunPending();
}

void ReXApp::RequestClose() {
  if (closing_.load()) return;
  if (OnCloseRequest()) app_context().RequestQuit();
}

void ReXApp::OnClosing() {
  if (closing_.exchange(true)) return;
  SetCloseStage(CloseStage::kStopping);
  REX_APP_LOG(spdlog::level::info, "closing: stopping the game");
  // The one order of every close (close_order.h). Input first: no scripted
  // key reaches the game from here on.
  input::StopInputScript();
  // Every guest thread, then the audio engine's threads before its output.
  if (runtime_ && !runtime_->Shutdown()) {
    // A thread that cannot be stopped may still use what the process's
    // destructors would free: it ends here, without them.
    std::vector<std::string> left = runtime_->kernel_state().threads_left();
    NoteCloseWait(left.empty() ? std::string("a guest thread") : fmt::format("{}", fmt::join(left, ", ")));
    EndProcessNow("a thread did not end when asked to stop");
    return;  // a test's replaced process end
  }
  // The host modules' threads and the controllers' (their state stays until
  // the process ends).
  OnStopHostModules();
  input::set_input_system(nullptr);
  input_.reset();
  ClearPresentLimit();
  // Graphics, then the window. Once the render thread has ended every
  // thread the game started has: a display lost under the window's last
  // calls ends the process with "closed".
  NoteCloseWait("the graphics render thread");
  StopGraphics();
  // No step may leave a guest thread of its own running.
  if (runtime_) {
    const std::vector<std::string> live = runtime_->kernel_state().LiveThreads();
    if (!live.empty()) {
      NoteCloseWait(fmt::format("{}", fmt::join(live, ", ")));
      EndProcessNow("a thread outlived its step of the close");
      return;  // a test's replaced process end
    }
  }
  SetCloseStage(CloseStage::kThreadsEnded);
  NoteCloseWait("the window's close");
  window_.reset();
  NoteCloseWait({});
  WriteClosed();
  // The desktop libraries' destructors would call into a lost display's
  // connection (and wait there for a thread that met the loss): every
  // thread has ended, so the process ends here without them.
  if (ui::DisplayConnectionLost()) process::EndOwnProcess(close_exit_code());
  app_context().RequestQuit();
}

void ReXApp::OnTerminationRequest(const std::string& request) {
  // A request that comes once the close has finished changes nothing.
  if (!LogUnlessClosed(request + " received: closing")) return;
  FlushLogs();
  app_context().RequestQuit();
}

void ReXApp::SetFrameStatsProvider(std::function<ui::FrameStats()> provider) {
  std::lock_guard lock(stats_mutex_);
  stats_provider_ = std::move(provider);
}

ui::FrameStats ReXApp::QueryFrameStats() const {
  std::function<ui::FrameStats()> provider;
  {
    std::lock_guard lock(stats_mutex_);
    provider = stats_provider_;
  }
  return provider ? provider() : ui::FrameStats{};
}

void ReXApp::StartFrameStepClock() {
  const double step_ms = FLAG_frame_step_ms.get();
  if (!(step_ms > 0)) return;
  // One clock for the process, never freed: a thread that outlives an app
  // may still read it. It starts at the same moment in every run (nothing
  // of the game's runs before this), and a later app goes on from where
  // the last one left it.
  static ManualClock* const clock = new ManualClock(kFrameStepClockStartNs);
  const double step = std::min(step_ms, 1000.0);
  frame_clock_ = std::make_unique<ScopedClock>(*clock);
  SetPresentClock(clock, uint64_t(step * 1e6));
  REX_APP_LOG(spdlog::level::info, "timing: the game's clock moves {:.3f} ms at each present", step);
}

int ReXApp::Run() {
  ResetCloseState();
  StartFrameStepClock();
  if (!SetupEnvironment() || !SetupPresentation() || !ConstructRuntime() || !LaunchModule()) {
    SetCloseExitCode(1);
    // The runtime's set-up may have started the audio engine's threads.
    if (runtime_ && !runtime_->Shutdown()) EndProcessNow("a thread did not end when asked to stop");
    ReleasePresentation();
    return 1;
  }
  RunMessageLoop();
  OnClosing();
  return close_exit_code();
}

int RunApp(const std::vector<std::string>& args, const AppCreator& creator) {
  RegisterLogCategory("rex");
  cvar::CommandLineResult cl = cvar::ParseCommandLine(args);
  for (const std::string& arg : cl.rest) {
    if (arg == "--help") {
      std::string text = "Flags, each given as --name=value:\n" + cvar::FlagHelpText();
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      return 0;
    }
  }
  std::vector<std::string> env_problems = cvar::ApplyEnvironment();
  StartEarlyLogging();
  // A value typed on the command line that its flag refuses is a mistake to
  // show, not to run past.
  if (!cl.refused.empty()) {
    for (const std::string& p : cl.refused) REX_APP_LOG(spdlog::level::err, "{}", p);
    REX_APP_LOG(spdlog::level::err, "the start ends here; --help lists the flags and their values");
    FlushLogs();
    return kExitBadCommandLine;
  }
  for (const std::string& p : cl.problems) REX_APP_LOG(spdlog::level::warn, "{}", p);
  for (const std::string& p : env_problems) REX_APP_LOG(spdlog::level::warn, "{}", p);

#ifdef _WIN32
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) {
    REX_APP_LOG(spdlog::level::critical, "COM could not be initialised ({})", static_cast<long>(com));
    return 1;
  }
#endif
  int code = 1;
  {
    ui::WindowedAppContext context(cl.rest);
    std::unique_ptr<ReXApp> app = creator ? creator(context) : nullptr;
    if (app) {
      ReXApp* target = app.get();
      InstallTerminationHandler([target](const std::string& request) { target->OnTerminationRequest(request); });
      code = app->Run();
      RemoveTerminationHandler();
    } else {
      REX_APP_LOG(spdlog::level::critical, "the application could not be created");
    }
  }
  FlushLogs();
#ifdef _WIN32
  CoUninitialize();
#endif
  return code;
}

}  // namespace rex

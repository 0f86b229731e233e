// The launcher window on Linux: SDL2 with OpenGL 3 and the library's SDL2
// and OpenGL 3 back-ends.
#ifndef _WIN32

#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "launcher/ui/automation.h"
#include "launcher/ui/desktop_dialog.h"
#include "launcher/ui/draw.h"
#include "launcher/ui/file_picker.h"
#include "launcher/ui/platform.h"
#include "launcher/ui/startup.h"
#include "runtime/rex/process.h"
#include "runtime/rex/ui/message_box.h"

namespace zt::launcher {
namespace fs = std::filesystem;
namespace {

constexpr char kRegularFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kBoldFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// With no task and no script, the loop still draws about four frames a second.
constexpr Uint32 kIdleWaitMs = 250;
// Mesa's software driver does not wait for the vertical sync: frames drawn
// without waiting (a task runs, a script plays) are held to about 60 a second.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

void ErrorBox(const std::string& text) {
  rex::ui::ShowMessageBox({.caption = kWindowTitle, .text = text, .icon = rex::ui::MessageBoxIcon::kError});
}

// The start-up scale: the display's DPI over 96 in steps of a quarter, at
// least 1 (displays that report no DPI, such as a virtual one, get 1).
float StartupScale() {
  // 110 DPI gives 4.58 quarters, rounded to 5, so scale 1.25; 72 DPI gives 0.75 and is raised to
  // 1.
  float dpi = 0.0f;
  if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0 || !(dpi > 0.0f)) return 1.0f;
  return std::max(1.0f, std::round(dpi / 96.0f * 4.0f) / 4.0f);
}

// The back buffer as the frame left it, through the shared screenshot writer.
bool SaveScreenshot(const fs::path& file, int width, int height) {
  if (width <= 0 || height <= 0) return WriteScreenshot(file, 0, 0, nullptr, 0, false);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  // Packs the rows without padding, to match the stride of width x 4 given to the writer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL's rows run from the bottom up.
  return WriteScreenshot(file, width, height, pixels.data(), static_cast<size_t>(width) * 4, true);
}

// Connects the App, the automation script and SDL. Requests to wake, close or drop are pushed as
// SDL events, so they pass through Handle like real ones. The app, window and automation are
// borrowed and must outlive this object.
class SdlWindow final : public LauncherWindow, public AutomationHost {
 public:
  SdlWindow(App& app, SDL_Window* window, Uint32 wakeEvent, Automation* automation)
      : app_(app), window_(window), wakeEvent_(wakeEvent), automation_(automation) {}

  // The event carries no data; its arrival ends the wait in the idle loop. SDL allows pushing
  // events from other threads.
  void Wake() override {
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
  }

  void Close() override {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
  }

  // Tries a scripted answer, then the desktop's dialog program, then the built-in picker. The
  // first two call done before this returns, while the picker keeps it for a later frame, so
  // callers must cope with both.
  void OpenFileDialog(const FileDialogRequest& request, FileDialogDone done) override {
    if (automation_) {
      if (std::optional<std::vector<fs::path>> answer = automation_->TakeDialogAnswer()) {
        done(std::move(*answer));
        return;
      }
    }
    std::error_code ec;
    const fs::path start = fs::current_path(ec);
    const fs::path program = FindDesktopDialog();
    if (!program.empty()) {
      // No value moves on to the picker; a list, even an empty one, counts as the answer.
      if (std::optional<std::vector<fs::path>> paths = RunDesktopDialog(program, request, start)) {
        done(std::move(*paths));
        return;
      }
    }
    picker_.Open(request, std::move(done), start);
  }

  void OpenFolder(const fs::path& folder) override {
    const fs::path opener = rex::process::FindProgramOnPath("xdg-open");
    if (!opener.empty()) rex::process::StartProcess(opener, {folder.string()});
  }

  void Drop(const std::vector<fs::path>& paths) override {
    SDL_Event event{};
    event.type = SDL_DROPBEGIN;
    SDL_PushEvent(&event);
    for (const fs::path& path : paths) {
      event = {};
      event.type = SDL_DROPFILE;
      // Handle releases this string with SDL_free, so the copy must come from SDL's own allocator.
      event.drop.file = SDL_strdup(path.c_str());
      SDL_PushEvent(&event);
    }
    event = {};
    event.type = SDL_DROPCOMPLETE;
    SDL_PushEvent(&event);
  }

  void Quit() override { Close(); }
  // KeyMap is filled in by the SDL2 back-end, so these indices are valid only after its
  // initialisation.
  int KeyIndexCtrlA() const override { return ImGui::GetIO().KeyMap[ImGuiKey_A]; }
  int KeyIndexEnter() const override { return ImGui::GetIO().KeyMap[ImGuiKey_Enter]; }

  // One event: the library sees it first. Returns false for the end.
  bool Handle(const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    switch (event.type) {
      case SDL_QUIT:
        return false;
      case SDL_WINDOWEVENT:
        // Only a close request for this very window ends the loop.
        return !(event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == SDL_GetWindowID(window_));
      case SDL_DROPBEGIN:
        drop_.clear();
        dropping_ = true;
        break;
      case SDL_DROPFILE:
        if (event.drop.file) {
          drop_.emplace_back(event.drop.file);
          SDL_free(event.drop.file);
        }
        break;
      case SDL_DROPCOMPLETE:
        FinishDrop();
        break;
      default:
        break;
    }
    return true;
  }

  // A file dropped without a begin and end of its drop is a drop of its own.
  void FinishLooseDrop() {
    // Called once the event queue is drained. While a begun drop still lacks its end, the paths
    // stay collected for a later round.
    if (!dropping_) FinishDrop();
  }

  FilePicker& picker() { return picker_; }

 private:
  void FinishDrop() {
    dropping_ = false;
    // The list is emptied before DropFiles runs, and the batch is passed on whole, so files
    // dropped together are handled together.
    std::vector<fs::path> batch = std::move(drop_);
    drop_.clear();
    if (!batch.empty()) app_.DropFiles(batch);
  }

  App& app_;
  SDL_Window* window_;
  Uint32 wakeEvent_;
  Automation* automation_;
  FilePicker picker_;
  std::vector<fs::path> drop_;
  bool dropping_ = false;
};

}  // namespace

void PrepareProcess() {}
void ReleaseProcess() {}

int RunLauncherWindow(App& app, void*) {
  std::string scriptError;
  std::unique_ptr<Automation> automation = Automation::FromEnvironment(&scriptError);
  if (!scriptError.empty()) {
    std::fprintf(stderr, "%s\n", scriptError.c_str());
    return kScriptFailedExitCode;
  }
  // A video driver named in the environment may work without a display, so the check gives way to
  // it.
  if (!HasDisplay() && !rex::process::GetEnv("SDL_VIDEODRIVER")) {
    ErrorBox("There is no display to show the launcher window on.");
    return 1;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    ErrorBox(std::string("Could not open the launcher window: ") + SDL_GetError());
    return 1;
  }
  const float scale = StartupScale();
  SDL_Rect work{0, 0, 0, 0};
  // If the usable area cannot be read, CentredPlacement gets an empty rectangle.
  if (SDL_GetDisplayUsableBounds(0, &work) != 0) work = {0, 0, 0, 0};
  const WindowPlacement place = CentredPlacement(work.x, work.y, work.x + work.w, work.y + work.h, scale);

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow(kWindowTitle, place.x, place.y, place.width, place.height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // A failed window leaves gl null as well, so the one test below covers both failures.
  SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!gl) {
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    ErrorBox("Could not start OpenGL.");
    return 1;
  }
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(1);
  const WindowPlacement minimum = MinimumWindowSize(scale);
  SDL_SetWindowMinimumSize(window, minimum.width, minimum.height);
  const Uint32 wakeEvent = SDL_RegisterEvents(1);

  // Creates the library's context, which both back-ends need when they start.
  SetUpInterfaceLibrary(app, scale, kRegularFontFile, kBoldFontFile);
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 130");

  SdlWindow host(app, window, wakeEvent, automation.get());
  app.mainWindow = &host;
  if (automation) SetUiProbe(&automation->probe());

  auto lastFrame = std::chrono::steady_clock::now();
  bool running = true;
  while (running) {
    const bool scripted = automation && !automation->Failed();
    SDL_Event event;
    // Waiting is for the idle case. While a task runs or a script plays, the loop just polls, so
    // progress and scripted steps keep moving. The event that ended the wait is handled here, and
    // the poll loop takes the rest.
    if (!app.Working() && !scripted && SDL_WaitEventTimeout(&event, kIdleWaitMs)) running = host.Handle(event);
    while (running && SDL_PollEvent(&event)) running = host.Handle(event);
    if (!running) break;
    host.FinishLooseDrop();

    // Finished work is taken over before drawing, so the frame already shows it.
    app.TakeResults();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // Placed after the back-ends have written their input and before NewFrame reads it, so
    // scripted input is not overwritten.
    if (automation) automation->BeforeNewFrame(app, host);
    ImGui::NewFrame();
    ImGui::PushFont(app.regularFont);
    DrawFrame(app);
    // Drawn after DrawFrame, so a picker opened by a click there appears in the same frame, and
    // under the same regular font.
    host.picker().Draw();
    ImGui::PopFont();
    ImGui::Render();

    int width = 0, height = 0;
    // On a high-DPI display the drawable can have more pixels than the window has units, and the
    // viewport and screenshot need pixels.
    SDL_GL_GetDrawableSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (automation) {
      // The picture must be taken before the swap, after which the back buffer's contents are
      // undefined.
      if (std::optional<fs::path> shot = automation->TakeScreenshotRequest()) {
        SaveScreenshot(*shot, width, height);
      }
    }
    SDL_GL_SwapWindow(window);

    if (app.Working() || scripted) {
      // A frame that took 5 ms sleeps for about 11 more; one that took longer than 16 ms does not
      // sleep.
      const auto next = lastFrame + kFrameInterval;
      if (std::chrono::steady_clock::now() < next) std::this_thread::sleep_until(next);
    }
    lastFrame = std::chrono::steady_clock::now();
  }

  // The flag goes up before the join, which would otherwise wait for the task to run to its end.
  // The join comes while host still exists and app.mainWindow still points to it.
  app.progress.cancel.exchange(true);
  if (app.worker.joinable()) app.worker.join();
  app.mainWindow = nullptr;
  // The probe belongs to the automation object, which is destroyed when this function returns.
  SetUiProbe(nullptr);
  // Taken down in reverse order: the back-ends need the library's context and the OpenGL context,
  // and those need the window.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return automation && automation->Failed() ? kScriptFailedExitCode : 0;
}

}  // namespace zt::launcher

#endif  // !_WIN32

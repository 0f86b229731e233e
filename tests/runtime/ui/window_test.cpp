// The SDL2 window on SDL's offscreen driver: its key events and close
// request, the window flags applied again while it runs, posted tasks
// waking its event wait, and its OpenGL surface presenting and capturing
// (with the output effects the flags name at that present); and the wait of
// the loop without a window.
#include "runtime/rex/ui/sdl_window.h"

#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <png.h>

#include <chrono>
#include <thread>
#include <vector>

#include "runtime/rex/cvar.h"
#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_surface.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/runtime_flags.h"
#include "tests/support/test_support.h"

namespace rex::ui {
namespace {

using zt::testing::ScopedEnv;

// SDL's offscreen driver draws OpenGL through EGL, which Windows lacks:
// there the window is one of SDL's Windows driver.
#ifdef _WIN32
constexpr const char* kVideoDriver = "windows";
#else
constexpr const char* kVideoDriver = "offscreen";
#endif

class Listener : public WindowListener, public WindowInputListener {
 public:
  bool OnCloseRequest() override {
    ++close_requests;
    return allow_close;
  }
  void OnClosing() override {}
  void OnKeyDown(int key) override { keys.push_back(key); }
  void OnKeyUp(int key) override { keys.push_back(-key); }

  int close_requests = 0;
  bool allow_close = true;
  std::vector<int> keys;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window_ = CreateSdlWindow(context_, listener_, listener_, options_, &error);
    ASSERT_NE(window_, nullptr) << error;
  }
  void TearDown() override {
    window_.reset();
    input::set_input_system(nullptr);
    for (const char* f : {"fullscreen", "window_borderless", "capture_frame", "capture_path", "output_glow"}) {
      cvar::internal::ResetSource(f);
    }
  }
  static void PushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }
  void PushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = SDL_GetWindowID(FirstWindow());
    SDL_PushEvent(&e);
  }
  static SDL_Window* FirstWindow() {
    for (Uint32 id = 1; id < 64; ++id) {
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    }
    return nullptr;
  }

  ScopedEnv driver_{"SDL_VIDEODRIVER", kVideoDriver};
  WindowedAppContext context_;
  Listener listener_;
  WindowOptions options_{"zantorra test", 320, 180, false};
  std::unique_ptr<Window> window_;
};

TEST_F(WindowTest, KeyEventsReachTheInputSystemAndTheAppAsVirtualKeys) {
  input::InputSystem system;
  input::set_input_system(&system);
  cvar::SetFlagByName("mnk_mode", "true");
  cvar::SetFlagByName("keybind_a", "A");
  PushKey(SDL_KEYDOWN, SDLK_a);
  PushKey(SDL_KEYDOWN, SDLK_RETURN);
  PushKey(SDL_KEYUP, SDLK_RETURN);
  PushKey(SDL_KEYDOWN, SDLK_VOLUMEUP);  // no virtual key: dropped
  window_->ProcessEvents(100);
  EXPECT_EQ(listener_.keys, (std::vector<int>{'A', 0x0D, -0x0D}));
  auto pad = system.GetState(0);
  ASSERT_TRUE(pad.has_value());
  EXPECT_EQ(pad->buttons & input::buttons::kA, input::buttons::kA);
  cvar::internal::ResetSource("mnk_mode");
  cvar::internal::ResetSource("keybind_a");
}

TEST_F(WindowTest, TheCloseRequestAsksTheAppAndEndsTheLoopOnlyWhenItAgrees) {
  listener_.allow_close = false;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  window_->ProcessEvents(100);
  EXPECT_EQ(listener_.close_requests, 1);
  EXPECT_FALSE(context_.quit_requested());
  listener_.allow_close = true;
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  window_->ProcessEvents(100);
  EXPECT_EQ(listener_.close_requests, 2);
  EXPECT_TRUE(context_.quit_requested());
}

TEST_F(WindowTest, APostedTaskWakesTheEventWait) {
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    context_.Post([] {});
  });
  const auto start = std::chrono::steady_clock::now();
  window_->ProcessEvents(1000);
  const auto waited = std::chrono::steady_clock::now() - start;
  poster.join();
  EXPECT_LT(waited, std::chrono::milliseconds(900));
}

// Without a window the loop waits with no time limit: a posted task and the
// quit request from another thread each end the wait.
TEST(WindowlessContext, APostedTaskAndTheQuitEndTheWait) {
  WindowedAppContext context;
  std::thread poster([&] { context.Post([] {}); });
  context.WaitForWork();
  poster.join();
  context.RunPending();
  std::thread quitter([&] { context.RequestQuit(); });
  context.WaitForWork();
  quitter.join();
  EXPECT_TRUE(context.quit_requested());
}

// SDL's offscreen driver has neither frames nor fullscreen: the borderless
// window's size shows the flags being applied again.
TEST_F(WindowTest, WindowFlagsApplyAgainWhenTheyChange) {
  EXPECT_EQ(window_->width(), 320);
  EXPECT_EQ(window_->height(), 180);
  SDL_Rect display{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
  ASSERT_NE(display.w, 320);
  cvar::SetFlagByName("window_borderless", "true");
  window_->ProcessEvents(0);
  EXPECT_EQ(window_->width(), display.w);
  EXPECT_EQ(window_->height(), display.h);
  cvar::SetFlagByName("window_borderless", "false");
  window_->ProcessEvents(0);
  EXPECT_EQ(window_->width(), 320);
  EXPECT_EQ(window_->height(), 180);
}

TEST_F(WindowTest, TheSurfacePresentsCapturesTheAskedFrameAndDoesNothingOnceClosed) {
  zt::testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "shot.png";
  cvar::SetFlagByName("capture_frame", "2");
  cvar::SetFlagByName("capture_path", file.string());
  std::shared_ptr<graphics::GlSurface> surface = window_->gl_surface();
  ASSERT_NE(surface, nullptr);
  // As a back-end does: the context lives on a render thread of its own.
  std::string error;
  bool made = false, captured_early = true, captured = false;
  GLenum gl_error = GL_NO_ERROR;
  std::thread render([&] {
    made = surface->MakeContextCurrent(&error);
    if (!made) return;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<uint8_t> texels(32 * 18 * 4, 200);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 18, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    surface->Present(texture, 32, 18, 0);
    captured_early = std::filesystem::exists(file);
    // Taken at the next present: the grey's bright part, four levels of
    // it, lifts it to white.
    cvar::SetFlagByName("output_glow", "1");
    surface->Present(texture, 32, 18, 1);
    captured = std::filesystem::exists(file);
    gl_error = glGetError();
    glDeleteTextures(1, &texture);
    surface->ReleaseContext();
  });
  render.join();
  ASSERT_TRUE(made) << error;
  EXPECT_FALSE(captured_early);
  EXPECT_TRUE(captured);
  EXPECT_EQ(gl_error, GLenum(GL_NO_ERROR));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.string().c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[rgba.size() - 2], 255);
  const GLuint texture = 1;

  // After the window has gone the surface it handed out does nothing.
  window_.reset();
  std::filesystem::remove(file);
  surface->Present(texture, 32, 18, 1);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(surface->MakeContextCurrent(&error));
}

TEST(SdlWindowNoDisplay, SaysThereIsNoDisplay) {
  ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr);
  WindowedAppContext context;
  Listener listener;
  std::string error;
  EXPECT_EQ(CreateSdlWindow(context, listener, listener, {}, &error), nullptr);
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
}

TEST(SdlKeys, VirtualKeyCodes) {
  const std::pair<SDL_Keycode, uint32_t> cases[] = {
      {SDLK_a, 'A'},       {SDLK_z, 'Z'},       {SDLK_0, '0'},        {SDLK_9, '9'},       {SDLK_F1, 0x70},
      {SDLK_F12, 0x7B},    {SDLK_F13, 0x7C},    {SDLK_KP_0, 0x60},    {SDLK_KP_9, 0x69},   {SDLK_LEFT, 0x25},
      {SDLK_SPACE, 0x20},  {SDLK_ESCAPE, 0x1B}, {SDLK_RSHIFT, 0x10},  {SDLK_LCTRL, 0x11},  {SDLK_QUOTE, 0xDE},
      {SDLK_KP_ENTER, 0x0D}, {SDLK_UNKNOWN, 0},
  };
  for (auto [sdl, vk] : cases) EXPECT_EQ(SdlKeyToVirtualKey(sdl), vk) << SDL_GetKeyName(sdl);
}

}  // namespace
}  // namespace rex::ui

// The program's input system: SDL2 game controllers on a thread of their
// own. The thread opens every controller SDL reports (hot plug included),
// turns its button and axis events into whole pad states, and sends the
// players' motor speeds, renewing a held rumble before it runs out.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "runtime/rex/input/input_system.h"
#include "runtime/rex/input/sdl_pad_state.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/runtime_flags.h"

#ifdef ZT_HAVE_SDL2
#include <SDL.h>
#endif

namespace rex::input {

#ifdef ZT_HAVE_SDL2
namespace {

constexpr auto kStartWait = std::chrono::seconds(2);
// The devices are read this often while a controller is open; with none
// open only a plug-in is waited for, which a tenth of a second finds soon
// enough without waking the thread 250 times a second.
constexpr auto kEventWait = std::chrono::milliseconds(4);
constexpr auto kIdleEventWait = std::chrono::milliseconds(100);

int16_t Up(int16_t sdl_y) { return sdl_y == -32768 ? int16_t(32767) : int16_t(-sdl_y); }
uint8_t Trigger(int16_t v) { return v <= 0 ? 0 : uint8_t(int32_t(v) * 255 / 32767); }

}  // namespace

GamepadState SdlPadState(SDL_GameController* gc) {
  static constexpr std::pair<SDL_GameControllerButton, uint16_t> kButtons[] = {
      {SDL_CONTROLLER_BUTTON_A, buttons::kA},
      {SDL_CONTROLLER_BUTTON_B, buttons::kB},
      {SDL_CONTROLLER_BUTTON_X, buttons::kX},
      {SDL_CONTROLLER_BUTTON_Y, buttons::kY},
      {SDL_CONTROLLER_BUTTON_BACK, buttons::kBack},
      {SDL_CONTROLLER_BUTTON_START, buttons::kStart},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, buttons::kLeftThumb},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, buttons::kRightThumb},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, buttons::kLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, buttons::kRightShoulder},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, buttons::kDpadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, buttons::kDpadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, buttons::kDpadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, buttons::kDpadRight},
  };
  GamepadState s;
  for (const auto& [button, bit] : kButtons) {
    if (SDL_GameControllerGetButton(gc, button)) s.buttons |= bit;
  }
  s.left_trigger = Trigger(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  s.right_trigger = Trigger(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  s.left_x = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX);
  s.left_y = Up(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY));
  s.right_x = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTX);
  s.right_y = Up(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTY));
  return s;
}

namespace {

class SdlInputSystem : public InputSystem {
 public:
  SdlInputSystem() {
    std::future<void> ready = ready_.get_future();
    thread_ = std::thread([this] {
      Run();
      SDL_TLSCleanup();  // SDL's per-thread error buffer: this thread is not one of SDL's own
    });
    // The controllers connected at start are listed before the program's
    // set-up goes on.
    if (ready.wait_for(kStartWait) != std::future_status::ready) {
      REX_CORE_WARN("[input] the controllers did not answer within {} s", kStartWait.count());
    }
  }
  ~SdlInputSystem() override {
    {
      std::lock_guard lock(stop_mutex_);
      stop_ = true;
    }
    stop_wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      REX_CORE_WARN("[input] no controller input: {}", SDL_GetError());
      ready_.set_value();
      return;
    }
    LoadMappings();
    TakeControllerEvents();
    ready_.set_value();
    while (Pause()) {
      TakeControllerEvents();
      for (const RumbleCommand& c : TakeRumbleCommands(Clock::now())) {
        auto it = open_.find(c.device);
        if (it != open_.end()) {
          SDL_GameControllerRumble(it->second, c.left, c.right, static_cast<Uint32>(c.duration.count()));
        }
      }
    }
    for (auto& [device, gc] : open_) SDL_GameControllerClose(gc);
    open_.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // Polls the devices and takes only the joystick and controller events:
  // the window's thread takes its own kinds from the same queue, and only
  // that thread may pump the window system's events.
  void TakeControllerEvents() {
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE) > 0) Handle(e);
  }

  // Waits until the devices are read again; false once the system stops.
  bool Pause() {
    if (!open_.empty()) {
      std::this_thread::sleep_for(kEventWait);
      return !stop_.load();
    }
    std::unique_lock lock(stop_mutex_);
    stop_wake_.wait_for(lock, kIdleEventWait, [this] { return stop_.load(); });
    return !stop_.load();
  }

  void LoadMappings() {
    const std::string file = FLAG_hid_mappings_file.get();
    if (file.empty()) return;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::u8path(file), ec)) {
      REX_CORE_INFO("[input] no controller mappings file at {}; SDL's own mappings are used", file);
      return;
    }
    int added = SDL_GameControllerAddMappingsFromFile(file.c_str());
    if (added < 0) {
      REX_CORE_WARN("[input] controller mappings {} not read: {}", file, SDL_GetError());
    } else {
      REX_CORE_INFO("[input] {} controller mappings from {}", added, file);
    }
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_CONTROLLERDEVICEADDED: {
        SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
        if (gc == nullptr) {
          REX_CORE_WARN("[input] a controller could not be opened: {}", SDL_GetError());
          return;
        }
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(gc);
        const int device = SDL_JoystickInstanceID(joystick);
        if (open_.count(device) != 0) {
          SDL_GameControllerClose(gc);
          return;
        }
        open_[device] = gc;
        char guid[33] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), guid, sizeof guid);
        const char* name = SDL_GameControllerName(gc);
        ControllerInfo info{name != nullptr ? name : "Controller", guid};
        REX_CORE_INFO("[input] controller connected: {} ({})", info.name, info.guid);
        ControllerAdded(device, std::move(info));
        ControllerState(device, SdlPadState(gc));
        return;
      }
      case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = open_.find(e.cdevice.which);
        if (it == open_.end()) return;
        SDL_GameControllerClose(it->second);
        open_.erase(it);
        REX_CORE_INFO("[input] controller disconnected");
        ControllerRemoved(e.cdevice.which);
        return;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
      case SDL_CONTROLLERAXISMOTION: {
        const int device = e.type == SDL_CONTROLLERAXISMOTION ? e.caxis.which : e.cbutton.which;
        auto it = open_.find(device);
        if (it != open_.end()) ControllerState(device, SdlPadState(it->second));
        return;
      }
      default:
        return;
    }
  }

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex stop_mutex_;
  std::condition_variable stop_wake_;
  std::promise<void> ready_;
  std::map<int, SDL_GameController*> open_;  // the thread's own
};

}  // namespace

std::unique_ptr<InputSystem> CreateHostInputSystem() { return std::make_unique<SdlInputSystem>(); }

#else

std::unique_ptr<InputSystem> CreateHostInputSystem() {
  REX_CORE_WARN("[input] this build has no controller input; only the keyboard plays");
  return std::make_unique<InputSystem>();
}

#endif

}  // namespace rex::input

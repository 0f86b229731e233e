/*
 * Supplies controller readings by player index, each a pad state with a packet number that tells a
 * caller whether anything changed. CreateHostPad's source is fixed at build time: XInput, loaded
 * at run time, on Windows, SDL callbacks wrapped in PlayerPad elsewhere, or none. XInput brings
 * its own packet numbers, while PlayerPad and FakeHostPad count theirs by comparing a state with
 * the one before. An absent pad gives an empty optional.
 */
#include "runtime/rex/input/host_pad.h"

#ifdef _WIN32
#include <windows.h>
#endif

#if defined(ZT_HAVE_SDL2) && !defined(_WIN32)
#include "runtime/rex/input/sdl_pad_state.h"
#endif

namespace rex::input {
namespace {

// Maps a player to a device through the input system and reads it with the given callbacks. The
// update callback may be empty; read_device is called unchecked, so it must be set.
class PlayerPad : public HostPad {
 public:
  explicit PlayerPad(DeviceReader reader) : reader_(std::move(reader)) {}

  // The devices belong to the input system: they are updated and read only
  // while it is held, so that its owner cannot close them meanwhile.
  void Update() override {
    const HeldInputSystem system;
    if (system.get() != nullptr && reader_.update) reader_.update();
  }

  std::optional<PadReading> Read(uint32_t index) override {
    if (index >= kMaxPlayers) return std::nullopt;
    const HeldInputSystem system;
    const std::optional<int> device = system.get() != nullptr ? system.get()->PlayerDevice(index) : std::nullopt;
    std::optional<GamepadState> state = device ? reader_.read_device(*device) : std::nullopt;
    Seen& seen = seen_[index];
    if (!state) {
      seen.present = false;
      return std::nullopt;
    }
    // A first sight, another device or a changed state moves the packet on. The count survives an
    // absence: a pad at packet 1 that goes and returns with the same state reads 2.
    if (!seen.present || seen.device != *device || !(seen.state == *state)) ++seen.packet;
    seen = {true, *device, *state, seen.packet};
    return PadReading{seen.packet, *state};
  }

 private:
  struct Seen {
    bool present = false;
    int device = -1;
    GamepadState state;
    uint32_t packet = 0;
  };
  DeviceReader reader_;
  Seen seen_[kMaxPlayers];
};

#ifdef _WIN32
// The layout of XInput's state record.
struct XInputPad {
  // Field order and widths must match what the loaded function writes, since the compiler cannot
  // check them against it.
  WORD buttons;
  BYTE left_trigger, right_trigger;
  SHORT left_x, left_y, right_x, right_y;
};
struct XInputRecord {
  DWORD packet;
  XInputPad pad;
};
using XInputGetStateFn = DWORD(WINAPI*)(DWORD, XInputRecord*);

class XInputPadReader : public HostPad {
 public:
  explicit XInputPadReader(XInputGetStateFn get) : get_(get) {}
  std::optional<PadReading> Read(uint32_t index) override {
    if (index >= kMaxPlayers) return std::nullopt;
    XInputRecord r{};
    // Nonzero is an error code, such as the one for no pad at this index.
    if (get_(index, &r) != 0) return std::nullopt;
    GamepadState s;
    s.buttons = r.pad.buttons;
    s.left_trigger = r.pad.left_trigger;
    s.right_trigger = r.pad.right_trigger;
    s.left_x = r.pad.left_x;
    s.left_y = r.pad.left_y;
    s.right_x = r.pad.right_x;
    s.right_y = r.pad.right_y;
    return PadReading{r.packet, s};
  }

 private:
  XInputGetStateFn get_;
};
#endif

}  // namespace

std::unique_ptr<HostPad> CreatePlayerPad(DeviceReader reader) { return std::make_unique<PlayerPad>(std::move(reader)); }

std::unique_ptr<HostPad> CreateHostPad(std::string* why_not) {
#ifdef _WIN32
  for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
    HMODULE library = LoadLibraryW(name);
    if (library == nullptr) continue;
    auto get =
        reinterpret_cast<XInputGetStateFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "XInputGetState")));
    // The library stays loaded, because the reader goes on calling into it. The first library that
    // loads decides: if it lacks the function, the later names are not tried.
    if (get != nullptr) return std::make_unique<XInputPadReader>(get);
    if (why_not != nullptr) *why_not = "the controller library has no XInputGetState";
    return nullptr;
  }
  if (why_not != nullptr) *why_not = "no controller library could be loaded";
  return nullptr;
#elif defined(ZT_HAVE_SDL2)
  (void)why_not;
  // The runtime's controller thread owns SDL's controllers; this reads the
  // ones it opened, updating SDL's device state first under SDL's lock.
  DeviceReader reader;
  reader.update = [] {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
    SDL_LockJoysticks();
    SDL_JoystickUpdate();
    SDL_UnlockJoysticks();
  };
  reader.read_device = [](int device) -> std::optional<GamepadState> {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return std::nullopt;
    SDL_LockJoysticks();
    std::optional<GamepadState> state;
    // The number is SDL's instance ID, not a player index; the lookup gives null for a controller
    // that is not open.
    SDL_GameController* gc = SDL_GameControllerFromInstanceID(device);
    if (gc != nullptr && SDL_GameControllerGetAttached(gc)) state = SdlPadState(gc);
    SDL_UnlockJoysticks();
    return state;
  };
  return CreatePlayerPad(std::move(reader));
#else
  if (why_not != nullptr) *why_not = "this build has no controller input";
  return nullptr;
#endif
}

std::optional<PadReading> FakeHostPad::Read(uint32_t index) {
  std::lock_guard lock(mutex_);
  // Counts the asking, also for a pad that is not there.
  ++reads_[index];
  auto it = pads_.find(index);
  if (it == pads_.end()) return std::nullopt;
  return it->second;
}

void FakeHostPad::Set(uint32_t index, uint16_t buttons) {
  GamepadState s;
  s.buttons = buttons;
  Set(index, s);
}

void FakeHostPad::Set(uint32_t index, const GamepadState& state) {
  std::lock_guard lock(mutex_);
  auto [it, added] = pads_.try_emplace(index);
  // Setting an equal state again keeps the packet, as PlayerPad does for a pad held still.
  if (added || !(it->second.state == state)) ++it->second.packet;
  it->second.state = state;
}

void FakeHostPad::Remove(uint32_t index) {
  std::lock_guard lock(mutex_);
  // Drops the packet count too, so a later Set starts it afresh.
  pads_.erase(index);
}

int FakeHostPad::reads(uint32_t index) const {
  std::lock_guard lock(mutex_);
  auto it = reads_.find(index);
  return it == reads_.end() ? 0 : it->second;
}

}  // namespace rex::input

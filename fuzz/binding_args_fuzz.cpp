// Calls the functions of the game, system and online modules as a script
// calls them, through the modules' tables, with argument lists built from
// arbitrary bytes: numbers (small integers, the edges of the 8-, 16-, 32-
// and 64-bit conversions, NaN, infinities, raw doubles), texts (the
// catalogue's track names, the modules' keys, arbitrary bytes), tables of
// those, booleans, nil, or fewer arguments. Between calls a frame may pass:
// the online tasks, the device selector's poll, the sound cues and the
// report of a finished profile job step as the frame tick steps them.
// Replacement scripts come from a folder of files, so every argument is
// outside input.
//
// The console is the game's after its start-up: a catalogue of two packs
// with tracks, both progress records, the notification listener, the
// online tasks (made as GameInit makes them), the layered loops, the play
// session, a music stream with nothing loaded, user 0 signed in online and
// user 1 locally.
//
// Left out: game.LaunchTitleImage (it ends the calling thread: the launch
// of another program) and game.StartPlay (it enters play, which loads the
// song's charts, paths and music). Mode selections run, but the mode change
// (StartMode) only records the mode, and SelectTrackMusic only looks the
// track up: entering play or the visualizer and preparing the music need
// the loaded game. The content rescan job ends at once (the package scan
// has its own target); the profile jobs run against the in-memory profile
// store.
//
// Each call must raise no script error, leave the guest stack pointer as it
// was and push at most four results; a background job it starts must end.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "console/crt/runtime_library.h"
#include "console/sys/online.h"
#include "fuzz/guest_console.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/song_start.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/script_archive.h"
#include "game/guest/script/script_services.h"
#include "game/guest/sound/layered_loops.h"
#include "game/guest/sound/sound_cues.h"
#include "game/guest/sound/sound_services.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/kernel/thread.h"

namespace {

using namespace zt::guest;

constexpr int kMaxCalls = 48;
constexpr int kMaxArguments = 5;
constexpr int kMaxDepth = 2;
constexpr int kMaxResults = 4;
constexpr uint32_t kSystemUiRequestSize = 36;
constexpr auto kJobDeadline = std::chrono::seconds(10);
constexpr uint32_t kNoStatsService = 0x80004005;

constexpr double kInf = std::numeric_limits<double>::infinity();
// The values where the conversions change: players and users (8 bits),
// loops and slots (16), the saturating and wrapping 32 bits, past 2^63.
// clang-format off
constexpr double kNumbers[] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 34, 35, 84, 85, 104, 105, 126, 127, 128, 255, 256, 257, 65535, 65536,
    65537, 65539, -1, -2, -129, 0.5, -0.5, 1.999, 2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0,
    4294967295.0, 4294967296.0, 4294967297.0, 9223372036854775807.0, 9223372036854777856.0, -9223372036854775808.0,
    -9223372036854777856.0, 18446744073709551616.0, 1e300, -1e300, 4.9e-324,
    std::numeric_limits<double>::quiet_NaN(), kInf, -kInf};
// clang-format on

struct Function {
  std::string module, name;
};

struct Fuzz {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  const std::vector<std::string>* texts;

  bool More() const { return at < size; }
  uint8_t Next() { return at < size ? data[at++] : 0; }

  double Number() {
    switch (Next() % 4) {
      case 0:
        return int(Next()) - 128;
      case 1: {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | Next();
        double d;
        std::memcpy(&d, &bits, sizeof(d));
        return d;
      }
      default:
        return kNumbers[Next() % std::size(kNumbers)];
    }
  }

  void PushText(lua_State* L) {
    if (Next() % 2 == 0) {
      const std::string& t = (*texts)[Next() % texts->size()];
      lua_pushlstring(L, t.data(), t.size());
      return;
    }
    char text[300];
    size_t n = Next() % 8 == 0 ? sizeof(text) : Next() % 24;
    for (size_t i = 0; i < n; ++i) text[i] = char(Next());
    lua_pushlstring(L, text, n);
  }

  void PushValue(lua_State* L, int depth) {
    switch (Next() % 8) {
      case 0:
        lua_pushnil(L);
        break;
      case 1:
        lua_pushboolean(L, Next() & 1);
        break;
      case 2:
      case 3:
        lua_pushnumber(L, Number());
        break;
      case 4:
      case 5:
        PushText(L);
        break;
      default:
        if (depth < kMaxDepth) {
          PushTable(L, depth + 1);
        } else {
          lua_pushnumber(L, Number());
        }
        break;
    }
  }

  void PushTable(lua_State* L, int depth) {
    lua_createtable(L, 0, 0);
    for (int n = Next() % 8; n > 0; --n) {
      if (Next() % 3 == 0) {
        lua_pushnumber(L, 1 + Next() % 4);
      } else {
        PushText(L);
      }
      PushValue(L, depth);
      if (lua_isnil(L, -2)) {
        lua_pop(L, 2);
      } else {
        lua_rawset(L, -3);
      }
    }
  }
};

struct Call {
  const Function* function;
  Fuzz* fuzz;  // null: no arguments
  int results = 0;
};

// The function and its arguments pushed and called inside the protected
// call, so that a memory error while building them is the call's.
void CallBody(lua_State* L, void* data) {
  Call& c = *static_cast<Call*>(data);
  const int base = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, c.function->module.c_str());
  lua_getfield(L, -1, c.function->name.c_str());
  lua_remove(L, -2);
  int count = 0;
  if (c.fuzz != nullptr) {
    count = c.fuzz->Next() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) c.fuzz->PushValue(L, 0);
  }
  lua_call(L, count, LUA_MULTRET);
  c.results = lua_gettop(L) - base;
}

// Stand-ins at the entries whose work needs the loaded game (see above).
void RecordMode(rex::PPCContext& ctx, uint32_t /*game*/, uint32_t mode) {
  ctx.memory->View<core::GameSetup>(image::Read(image::kGameSetup))->mode = mode;
}
void FindTrackOnly(rex::PPCContext& ctx, uint32_t name) {
  rex::Call<uint32_t>(ctx, image::Read(image::kCatalogueFindTrackEntry), image::Read(image::kSongCatalogue), name);
}
uint32_t EndAtOnce(rex::PPCContext& /*ctx*/, uint32_t /*argument*/) { return 1; }
// The statistics read is the program's leaderboard store's: without one it
// answers a failure, so a score read starts nothing.
void NoStatsService(rex::PPCContext& ctx, uint8_t* /*base*/) { ctx.r[3] = kNoStatsService; }

uint32_t Game() { return image::Read(image::kGame); }
core::Game* GameView(rex::Memory& m) { return m.View<core::Game>(Game()); }
uint32_t Job() { return Game() + uint32_t(offsetof(core::Game, jobThread)); }
uint32_t New(rex::PPCContext& ctx, uint32_t size) {
  const uint32_t block = zt::console::OperatorNew(ctx, size);
  ctx.memory->Fill(block, 0, size);
  return block;
}

// The online tasks, each constructed, stored and set up as GameInit does.
void CreateOnlineTasks(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  uint32_t task = New(ctx, script::kScoreReadTaskSize);
  script::ScoreReadTaskConstruct(ctx, task);
  GameView(m)->scoreReadTask = task;
  task = New(ctx, script::kLiveSessionSize);
  script::LiveSessionConstruct(ctx, task);
  GameView(m)->liveSession = task;
  script::LiveSessionInit(ctx, task, 4u, 10u, 5u);
  task = New(ctx, script::kStatsWriteTaskSize);
  script::StatsWriteTaskConstruct(ctx, task);
  GameView(m)->statsWriteTask = task;
  script::StatsWriteTaskInit(ctx, task, 3u, 15u);
  task = New(ctx, script::kLeaderboardEnumTaskSize);
  script::LeaderboardEnumConstruct(ctx, task);
  GameView(m)->leaderboardEnumTask = task;
  script::LeaderboardEnumInit(ctx, task);
  task = New(ctx, script::kStatsReadTaskSize);
  script::StatsReadTaskConstruct(ctx, task);
  GameView(m)->statsReadTask = task;
  script::StatsReadTaskInit(ctx, task);
  task = New(ctx, script::kFriendsTaskSize);
  script::FriendsTaskConstruct(ctx, task);
  GameView(m)->friendsTask = task;
  script::FriendsTaskInit(ctx, task);
}

void AddStrings(const rex::Memory& m, std::span<const image::Value* const> values, std::vector<std::string>& texts) {
  for (const image::Value* v : values) {
    if (v->kind == image::Kind::kString) texts.push_back(image::Read(m, *static_cast<const image::String*>(v)));
  }
}

// The game after its start-up (its records and the interface's element
// registry constructed), and the script state with the modules.
lua_State* StartUp(zt::fuzzing::GuestConsole& console) {
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  if (!image::CommitChosenRegion(m)) return nullptr;
  // The game's records as its static constructors leave them.
  core::GameConstruct(ctx, Game());
  core::GameSetupConstruct(ctx, image::Read(image::kGameSetup));
  ui::LayElementClassTables(m);
  ui::RegisterElementTypes(ctx, image::Read(image::kElementTypeRegistry));
  rex::FunctionTable& table = console.functions();
  RegisterEntry<&RecordMode>(table, image::kStartMode);
  RegisterEntry<&FindTrackOnly>(table, image::kSelectTrackMusicEntry);
  RegisterEntry<&EndAtOnce>(table, image::kRescanContentThreadEntry);
  table.Register(zt::console::addr::kLiveReadStats, &NoStatsService);

  zt::console::ResetOnlineServices();
  rex::system::KernelState* kernel = rex::system::kernel_state();
  kernel->SignInUser(0, 0xE000000000000A01ull, "Online", rex::system::KernelState::kSignedInOnline);
  kernel->SignInUser(1, 0xE000000000000A02ull, "Local", rex::system::KernelState::kSignedInLocally);

  if (console.AddPack("Content", 0, {0, 1}) == 0) return nullptr;
  if (console.AddPack("Extra", 2, {2, 3, 34, 5}) == 0) return nullptr;

  script::NotifyInit(ctx, image::Read(image::kNotifyListenerGlobal));
  for (uint32_t player = 0; player < 2; ++player) {
    rex::Call(ctx, image::Read(image::kResetProgressRecordEntry), core::ProgressRecordAddress(player));
  }
  const uint32_t session = New(ctx, gameplay::kPlaySessionSize);
  GameView(m)->playSession = session;
  gameplay::ResetPlaySession(ctx, session);
  GameView(m)->musicStream = New(ctx, sound::kMusicStreamSize);
  const uint32_t loops = New(ctx, sound::kLayeredLoopsSize);
  sound::LayeredLoopsInit(ctx, loops);
  GameView(m)->layeredLoops = loops;
  CreateOnlineTasks(ctx);
  gameplay::ResetPlayerSlots(ctx, image::Read(image::kGameSetup));

  const uint32_t holder = image::Read(image::kScriptStateHolderGlobal);
  script::HolderStreamConstruct(ctx, holder + script::kHolderStream);
  script::CreateScriptState(ctx, holder);
  return script::HolderState(ctx);
}

// Every function of the three modules but those left out, by name.
std::vector<Function> Functions(const rex::Memory& m, lua_State* L) {
  const std::string skipped[] = {image::Read(m, image::kBindLaunchTitleImage), image::Read(m, image::kBindStartPlay)};
  const image::String* modules[] = {&image::kGameModuleName, &image::kSystemModuleName, &image::kOnlineModuleName};
  std::vector<Function> out;
  for (const image::String* module : modules) {
    const std::string name = image::Read(m, *module);
    const bool game = module == &image::kGameModuleName;
    lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
    if (!lua_istable(L, -1)) std::abort();
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
        std::string function = lua_tostring(L, -2);
        if (!game || std::find(std::begin(skipped), std::end(skipped), function) == std::end(skipped)) {
          out.push_back({name, function});
        }
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  std::sort(out.begin(), out.end(), [](const Function& a, const Function& b) {
    return std::tie(a.module, a.name) < std::tie(b.module, b.name);
  });
  return out;
}

// The texts a binding may look for: the tracks' names and the modules'
// registry texts (keys, event names), and an empty one.
std::vector<std::string> Texts(const rex::Memory& m) {
  std::vector<std::string> texts{"", "t0.xma", "t1.xma", "t2.xma", "t34.xma", "t9.xma"};
  AddStrings(m, image::kGamePlayBindingValues, texts);
  AddStrings(m, image::kGameSongBindingValues, texts);
  AddStrings(m, image::kSystemBindingValues, texts);
  AddStrings(m, image::kOnlineBindingValues, texts);
  return texts;
}

// The scripts make the global tables that bindings store into (the game
// option's table): one under each of the texts that names no global yet.
void AddGlobalTables(lua_State* L, const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    if (t.empty()) continue;
    lua_getfield(L, LUA_GLOBALSINDEX, t.c_str());
    const bool taken = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (taken) continue;
    lua_createtable(L, 0, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, t.c_str());
  }
}

// A background job a call started ends (the frame tick reaps it later).
void WaitForJob(rex::PPCContext& ctx) {
  const auto deadline = std::chrono::steady_clock::now() + kJobDeadline;
  while (core::ThreadRecordState(ctx, Job()) == core::kJobRunning) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "binding_args_fuzz: a background job did not end\n");
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// The frame tick's steps that the bindings wait on.
void Frame(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const core::Game* g = GameView(m);
  CallEntry<&script::ReadScoresUpdate>(ctx, image::kReadScoresUpdateEntry, uint32_t(g->scoreReadTask));
  CallEntry<&script::LiveSessionUpdate>(ctx, image::kLiveSessionUpdateEntry, uint32_t(g->liveSession));
  {
    rex::StackRecord<rex::be<uint32_t>[2]> slots(ctx);
    CallEntry<&script::StatsWriteTaskUpdate>(ctx, image::kStatsWriteTaskUpdateEntry, uint32_t(g->statsWriteTask),
                                             slots.address(), slots.address() + 4);
  }
  CallEntry<&ui::PollDeviceSelector>(ctx, image::kPollDeviceSelectorEntry, image::Read(image::kSystemUiRequest));
  CallEntry<&sound::UpdateSoundCues>(ctx, image::kUpdateSoundCuesEntry);
  // A finished profile job is applied, its bytes cleared and the job reaped.
  const bool load = core::ProfileJobFlagSet(m, core::ProfileJobFlag::kLoadPending);
  const bool save = core::ProfileJobFlagSet(m, core::ProfileJobFlag::kSavePending);
  if ((load || save) && core::ThreadRecordState(ctx, Job()) == core::kJobFinished) {
    for (uint32_t player = 0; player < 2; ++player) core::ApplyLoadedProgress(ctx, core::ProgressRecordAddress(player));
    core::SetProfileJobFlag(m, core::ProfileJobFlag::kLoadPending, false);
    core::SetProfileJobFlag(m, core::ProfileJobFlag::kSavePending, false);
    core::ReleaseFinishedThread(ctx, Job());
  }
  // The interface frame hands the queued events to the scripts.
  m.Write<uint32_t>(image::Read(image::kScreenManager) + ui::kScreenEventCount, 0);
}

// Runs one call; aborts on a script error, a moved guest stack or too many
// results.
void CallOne(rex::PPCContext& ctx, lua_State* L, const Function& f, Fuzz* fuzz) {
  const uint64_t r1 = ctx.r[1];
  Call call{&f, fuzz};
  int status = 0;
  try {
    status = script::TryProtected(ctx, L, &CallBody, &call);
  } catch (const rex::kernel::ThreadExit&) {
    std::fprintf(stderr, "binding_args_fuzz: %s.%s ended the calling thread\n", f.module.c_str(), f.name.c_str());
    std::abort();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "binding_args_fuzz: %s.%s threw: %s\n", f.module.c_str(), f.name.c_str(), e.what());
    std::abort();
  }
  if (status != 0) {
    std::fprintf(stderr, "binding_args_fuzz: %s.%s raised a script error: %s\n", f.module.c_str(), f.name.c_str(),
                 script::MessageText(L, -1));
    std::abort();
  }
  if (ctx.r[1] != r1 || call.results > kMaxResults || call.results < 0) {
    std::fprintf(stderr, "binding_args_fuzz: %s.%s left the stacks wrong (%d results)\n", f.module.c_str(),
                 f.name.c_str(), call.results);
    std::abort();
  }
  lua_settop(L, 0);
  WaitForJob(ctx);
}

// Each input starts from the same state: no job, no profile job, fresh
// progress records and player slots, the online tasks reset, no event
// queued and the device selector closed.
void ResetState(rex::PPCContext& ctx, lua_State* L, const Function& reset_online) {
  rex::Memory& m = *ctx.memory;
  WaitForJob(ctx);
  if (core::ThreadRecordState(ctx, Job()) == core::kJobFinished) core::ReleaseFinishedThread(ctx, Job());
  core::SetProfileJobFlag(m, core::ProfileJobFlag::kLoadPending, false);
  core::SetProfileJobFlag(m, core::ProfileJobFlag::kSavePending, false);
  m.View<core::ProfileJobs>(image::Read(image::kProfileJobs))->currentPlayer = 0;
  for (uint32_t player = 0; player < 2; ++player) {
    rex::Call(ctx, image::Read(image::kResetProgressRecordEntry), core::ProgressRecordAddress(player));
  }
  gameplay::ResetPlayerSlots(ctx, image::Read(image::kGameSetup));
  m.Fill(image::Read(image::kSystemUiRequest), 0, kSystemUiRequestSize);
  m.Write<uint32_t>(image::Read(image::kScreenManager) + ui::kScreenEventCount, 0);
  CallOne(ctx, L, reset_online, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  static lua_State* L = StartUp(console);
  if (L == nullptr) std::abort();
  static const std::vector<Function> functions = Functions(console.memory(), L);
  static const std::vector<std::string> texts = Texts(console.memory());
  static const Function reset_online{image::Read(console.memory(), image::kOnlineModuleName),
                                     image::Read(console.memory(), image::kBindResetOnlineTasks)};
  static const bool tables = (AddGlobalTables(L, texts), true);
  (void)tables;
  rex::PPCContext& ctx = console.ctx();
  lua_settop(L, 0);
  ResetState(ctx, L, reset_online);

  Fuzz fuzz{data, size, 0, &texts};
  for (int n = 0; n < kMaxCalls && fuzz.More(); ++n) {
    const uint8_t pick = fuzz.Next();
    if (pick % 8 == 7) {
      Frame(ctx);
      continue;
    }
    CallOne(ctx, L, functions[fuzz.Next() % functions.size()], &fuzz);
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

// The game program closed at random moments of its start-up, the menus and
// a song, by each way a close comes from outside: SIGTERM, the window's
// close (the close button's path, taken after a chosen number of frames),
// the display lost, and the display lost with SIGTERM at the same moment
// (as a log-out does), with a busy thread on every core beside it. Every
// round ends as a close must: exit code 0, no sanitizer or crash report, no
// thread left running, and "closed" the log's last line.
//
// Every fourth set of four rounds (one by each way) finds the game's main
// thread held where a player's stalled network folder would hold it: in
// the read of the leaderboards file in the user folder, here a FIFO the
// test holds open and never writes. The close cannot stop that thread, so
// it must end the process without its clean-up (EndProcessNow), with exit
// code 0, a last line naming the main thread as left running, and no
// sanitizer or crash report. The window's close comes there as the close
// button's message to the window (no frame is presented while the main
// thread is held).
//
// The moments come from a seed the test prints; ZT_CLOSE_STRESS_SEED replays
// them and ZT_CLOSE_STRESS_ROUNDS sets how many rounds run (32 by default,
// a few minutes on two cores of the sanitizer build).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/close_checks.h"
#include "tests/game/synthetic_program.h"

// Last: the X11 headers define short macros (None, Bool, ...).
#include <X11/Xlib.h>
#endif

namespace {

#if defined(ZT_ZANTORRA_PROGRAM) && !defined(_WIN32)
using zt::testing::ReadFile;

enum class Way { kSigterm, kWindowClose, kDisplayLost, kDisplayLostAndSigterm };
constexpr const char* kWayNames[] = {"SIGTERM", "the window's close", "the display lost",
                                     "the display lost with SIGTERM"};

struct Moment {
  const char* name;
  const char* shown;             // the log line it follows
  int max_delay_ms;              // the close comes up to this long after it
  int first_frame, last_frame;   // for the window's close: after this many presents
};
const Moment kMoments[] = {
    {"start-up", "[profiles]", 400, 1, 10},
    {"the menus", "[ui] entering screen screens/title.lua", 1500, 10, 150},
    {"a song", "[ui] entering screen Ingame\\Hud.lua", 2500, 150, 600},
};
// The song list's first entry reads the leaderboards file.
const Moment kHeldMoment = {"the song list, its leaderboards read held", "[ui] entering screen screens/song_select.lua",
                            1000, 0, 0};

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// Sends the window manager's close message (WM_DELETE_WINDOW) to every
// top-level window of display `number` that takes it, as the close button
// does; false when no window took it. The X library is loaded here: the
// test program does not link it.
bool SendWindowClose(int number) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
#define ZT_X11_CALL(name) reinterpret_cast<decltype(&name)>(dlsym(x11, #name))
  auto open_display = ZT_X11_CALL(XOpenDisplay);
  auto close_display = ZT_X11_CALL(XCloseDisplay);
  auto intern = ZT_X11_CALL(XInternAtom);
  auto root_of = ZT_X11_CALL(XDefaultRootWindow);
  auto query_tree = ZT_X11_CALL(XQueryTree);
  auto protocols_of = ZT_X11_CALL(XGetWMProtocols);
  auto free_x = ZT_X11_CALL(XFree);
  auto send = ZT_X11_CALL(XSendEvent);
  auto flush = ZT_X11_CALL(XFlush);
#undef ZT_X11_CALL
  bool sent = false;
  Display* display = nullptr;
  if (open_display && close_display && intern && root_of && query_tree && protocols_of && free_x && send && flush) {
    display = open_display((":" + std::to_string(number)).c_str());
  }
  if (display != nullptr) {
    const Atom protocols = intern(display, "WM_PROTOCOLS", False);
    const Atom close = intern(display, "WM_DELETE_WINDOW", False);
    Window root = root_of(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (query_tree(display, root, &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) {
        Atom* taken = nullptr;
        int taken_count = 0;
        if (protocols_of(display, children[i], &taken, &taken_count) == 0) continue;
        const bool takes_close = std::find(taken, taken + taken_count, close) != taken + taken_count;
        free_x(taken);
        if (!takes_close) continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(close);
        event.xclient.data.l[1] = CurrentTime;
        sent = send(display, children[i], False, NoEventMask, &event) != 0 || sent;
      }
      if (children != nullptr) free_x(children);
    }
    flush(display);
    close_display(display);
  }
  dlclose(x11);
  return sent;
}

// Whether process `pid` has `path` open.
bool HasOpen(int pid, const std::filesystem::path& path) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (std::filesystem::read_symlink(entry.path(), ec) == path) return true;
  }
  return false;
}

// The player's leaderboards file as a FIFO that the test holds open and
// never writes: the game's read of it does not return, as a read from a
// network folder that stopped answering.
class StalledFile {
 public:
  explicit StalledFile(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_.parent_path());
    std::error_code ec;
    std::filesystem::remove(path_, ec);  // an earlier round's game saved one
    if (mkfifo(path_.c_str(), 0600) == 0) fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~StalledFile() {
    if (fd_ >= 0) close(fd_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  bool ready() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

class CloseStressProgram : public zt::testing::SyntheticProgramTest {};

TEST_F(CloseStressProgram, ClosedAtRandomMomentsByEveryWayEachRoundEndsAsACloseMust) {
  const uint64_t seed = EnvNumber("ZT_CLOSE_STRESS_SEED", std::random_device{}());
  const uint64_t rounds = EnvNumber("ZT_CLOSE_STRESS_ROUNDS", 32);
  std::printf("close stress: seed %llu, %llu rounds (ZT_CLOSE_STRESS_SEED=%llu replays them)\n",
              (unsigned long long)seed, (unsigned long long)rounds, (unsigned long long)seed);
  std::fflush(stdout);
  // Return every 8 frames takes the title screen through the song list into
  // the song.
  const std::filesystem::path keys = tmp_.path() / "round.keys";
  std::ofstream(keys) << "every 8 from 1 to 3000 Return\n";
  std::mt19937_64 random(seed);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  zt::testing::MachineLoad load(zt::testing::CoresOfThisProcess());
  // The desktop libraries under SDL keep memory to the end.
  zt::testing::ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
  zt::testing::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
  for (uint64_t round = 0; round < rounds && !HasFailure(); ++round) {
    const Way way = Way(round % 4);
    const bool held = round / 4 % 4 == 3;
    const Moment& moment = held ? kHeldMoment : kMoments[pick(0, 2)];
    const int delay_ms = pick(0, moment.max_delay_ms);
    const int frames = pick(moment.first_frame, moment.last_frame);
    const bool by_frames = way == Way::kWindowClose && !held;
    const std::string when = by_frames ? "after " + std::to_string(frames) + " frames"
                                       : std::to_string(delay_ms) + " ms in";
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed) + ": " +
                 kWayNames[int(way)] + " during " + moment.name + ", " + when);
    std::error_code ec;
    std::filesystem::remove_all(home() / "zantorra" / "logs", ec);
    std::optional<StalledFile> stalled;
    if (held) {
      stalled.emplace(home() / "zantorra" / "leaderboards.txt");
      ASSERT_TRUE(stalled->ready()) << "cannot make the FIFO " << stalled->path();
    }
    zt::testing::VirtualDisplay server;
    const int display = server.Start(tmp_.path() / "xvfb.txt");
    ASSERT_GE(display, 0) << ReadFile(tmp_.path() / "xvfb.txt");
    zt::testing::ScopedEnv on("DISPLAY", (":" + std::to_string(display)).c_str());
    std::vector<std::string> args = {"--fullscreen=false", "--gfx_backend=recorder", "--mnk_mode=true",
                                     "--keybind_a=Return", "--input_script=" + keys.string(),
                                     "--audio_device=null", "--game_data_root=" + game_.string()};
    if (by_frames) args.push_back("--quit_after_frames=" + std::to_string(frames));
    const int game = zt::testing::SpawnProgram(ZT_ZANTORRA_PROGRAM, args, output());
    ASSERT_GT(game, 0);
    if (!by_frames) {
      if (!WaitForLog(moment.shown)) {
        kill(game, SIGKILL);
        zt::testing::WaitProgram(game);
        FAIL() << "the game did not reach " << moment.name << "\n" << ReadFile(output());
      }
      if (held) {
        // Held once the game has the file open: its read waits for ever.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!HasOpen(game, stalled->path()) && std::chrono::steady_clock::now() < give_up) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!HasOpen(game, stalled->path())) {
          kill(game, SIGKILL);
          zt::testing::WaitProgram(game);
          FAIL() << "the game did not read its leaderboards file at the song list\n" << Log();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      if (way == Way::kSigterm || way == Way::kDisplayLostAndSigterm) kill(game, SIGTERM);
      if (way == Way::kWindowClose) EXPECT_TRUE(SendWindowClose(display)) << "no window took the close message";
      if (way == Way::kDisplayLost || way == Way::kDisplayLostAndSigterm) server.End();
    }
    EXPECT_EQ(zt::testing::WaitProgram(game), 0) << ReadFile(output());
    const bool display_lost = way == Way::kDisplayLost || way == Way::kDisplayLostAndSigterm;
    if (held) {
      EXPECT_EQ(Log().find("[leaderboards] loaded"), std::string::npos) << "the read was not held\n" << Log();
      zt::testing::ExpectAnEndWithAThreadLeft(Log(), ReadFile(output()), "(main)");
    } else {
      zt::testing::ExpectACleanClose(Log(), ReadFile(output()), display_lost);
    }
  }
}

#endif

}  // namespace

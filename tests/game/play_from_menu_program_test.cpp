// A player's round on the synthetic game copy, played with the keyboard as
// a player plays it (the scripted keyboard presses Return, bound to button
// A, every 8 frames): the title, the song chosen from the list, the song,
// the results and back to the title. Headless, the log names the screens in
// that order and the new best scores, the local leaderboards and the
// profile's setting file keep the round, and the captured sound holds the
// menu's and the hits' sounds; played at double particle density and with
// No Background, the log tells of both; without input the game stays at the title
// and keeps and plays nothing. In a window under a virtual display, a frame
// taken during the song shows the bursts of the hit notes: it is brighter
// than the same view of a round keyed with button X, which hits nothing;
// with No Background on and every draw listed, that frame is of one colour;
// and each of the graphics layer's firework effects, turned on alone,
// changes such a frame as its setting says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/rex/process.h"
#include "tests/game/frame_checks.h"
#include "tests/game/png_read.h"
#include "tests/game/song_frame_checks.h"
#include "tests/game/synthetic_program.h"
#include "tests/support/test_support.h"
#include "tools/synthetic_song.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::FrameShare;
using zt::testing::Look;
using zt::testing::LookOf;
using zt::testing::PngImage;
using zt::testing::ReadFile;

#ifdef ZT_ZANTORRA_PROGRAM
const fs::path kArtifacts = ZT_PLAY_FROM_MENU_ARTIFACTS;

// The round's presses: Return every 8 frames up to frame 1800. A press
// with no note due lowers the player's speed, and pressing every 4 frames
// ran it out about 6 s into the 15 s song; at 60 frames a second every 8
// keeps the player in the song to its end.
constexpr const char* kPresses = "# A player's round: Return every 8 frames\nevery 8 from 1 to 1800 Return\n";
constexpr int kRoundFrames = 2400;
constexpr int kIdleFrames = 600;
// The overall view every score is written to.
constexpr int kOverallView = 249;

const char* const kTitle = "screens/title.lua";
const char* const kSongSelect = "screens/song_select.lua";
const char* const kGetReady = "Ingame\\GetReady.lua";
const char* const kHud = "Ingame\\Hud.lua";
const char* const kResults = "Ingame\\LevelComplete.lua";

// The log's "[ui] entering screen" names, in order.
std::vector<std::string> EnteredScreens(const std::string& log) {
  std::vector<std::string> names;
  const std::regex entering(R"(\[ui\] entering screen (\S+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), entering); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1].str());
  }
  return names;
}

// Whether `wanted` appears in `names` in this order (other names between).
bool InOrder(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& n : names) {
    if (next < wanted.size() && n == wanted[next]) ++next;
  }
  return next == wanted.size();
}

// The largest magnitude of the float samples (two channels at 48 kHz) of
// a WAV file's data chunk from `from` seconds on; -1 when the file has no
// data chunk.
double WavPeak(const fs::path& file, double from) {
  const std::string bytes = ReadFile(file);
  const size_t data = bytes.find("data", 12);
  if (bytes.size() < 44 || data == std::string::npos || data + 8 > bytes.size()) return -1;
  double peak = 0;
  for (size_t at = data + 8 + size_t(std::max(0.0, from) * 48000) * 8; at + 4 <= bytes.size(); at += 4) {
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    if (std::isfinite(v)) peak = std::max(peak, double(std::fabs(v)));
  }
  return peak;
}

// The loudest sound that starts in a stereo float WAV from `from` seconds on:
// the peak of each 20 ms window that more than doubles the last five windows
// that were not silent. The tail of a sound that began earlier only falls, so it
// never counts (a loaded machine can start the last loading sound late, and
// its underruns cut the tail into pieces with silence between). -1 when the
// file is no such WAV.
double WavOnsetPeak(const fs::path& file, double from) {
  const std::string bytes = ReadFile(file);
  const size_t data = bytes.find("data", 12);
  if (bytes.size() < 44 || data == std::string::npos || data + 8 > bytes.size()) return -1;
  constexpr size_t kWindowBytes = 48000 / 50 * 8;
  const size_t first = data + 8 + size_t(std::max(0.0, from) * 48000) * 8;
  double onset = 0;
  std::deque<double> previous;  // the windows before `from` only set the level to rise from
  for (size_t at = data + 8; at + 4 <= bytes.size(); at += kWindowBytes) {
    double peak = 0;
    for (size_t sample = at; sample + 4 <= std::min(bytes.size(), at + kWindowBytes); sample += 4) {
      float v;
      std::memcpy(&v, bytes.data() + sample, 4);
      if (std::isfinite(v)) peak = std::max(peak, double(std::fabs(v)));
    }
    if (peak == 0) continue;
    const double level = previous.empty() ? 0 : *std::max_element(previous.begin(), previous.end());
    if (at + kWindowBytes > first && peak > 2 * level) onset = std::max(onset, peak);
    previous.push_back(peak);
    if (previous.size() > 5) previous.pop_front();
  }
  return onset;
}

// The seconds of the day of a log line's time, from the three groups of
// hours, minutes and seconds that start at `first`.
double DayTime(const std::smatch& m, size_t first) {
  return std::stoi(m[first].str()) * 3600.0 + std::stoi(m[first + 1].str()) * 60.0 + std::stod(m[first + 2].str());
}

// The seconds of the day of the first log line holding `text`.
std::optional<double> LineTime(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return std::nullopt;
  const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  std::smatch m;
  const std::string line = log.substr(start, at - start);
  if (!std::regex_search(line, m, std::regex(R"(^\[\d{4}-\d\d-\d\d (\d\d):(\d\d):(\d\d\.\d+)\])"))) {
    return std::nullopt;
  }
  return DayTime(m, 1);
}

// Where in the captured sound the round's own sounds begin: past the
// sound the game plays as loading ends (it has faded after 2 s), counted
// from the capture's start; nullopt when the log does not tell.
std::optional<double> SoundsFrom(const std::string& log) {
  const std::optional<double> capture = LineTime(log, "[audio] capturing the output");
  const std::optional<double> loaded = LineTime(log, "[core] loading done after");
  if (!capture || !loaded) return std::nullopt;
  return *loaded - *capture + 2.0;
}

// The stepped rounds' presses: Return every 8 frames from frame 12, after
// loading (under the frame step clock the loading screen waits for the
// loading thread, so loading takes a frame or two on any host; the windowed
// rounds check it). The song starts as early as these presses let it.
constexpr const char* kSteppedPresses = "every 8 from 12 to 1800 Return\n";
constexpr int kSteppedFirstPress = 12;
// A frame of a headless stepped round about 100 frames past its results
// screen.
constexpr int kSteppedSongEnd = 1100;

class PlayFromMenuProgramTest : public zt::testing::SyntheticProgramTest {
 protected:
  fs::path UserData() const { return home() / "zantorra"; }
  fs::path Presses() const {
    const fs::path file = tmp_.path() / "round.keys";
    if (!fs::exists(file)) std::ofstream(file) << kPresses;
    return file;
  }
  void ClearLogs() {
    std::error_code ec;
    fs::remove_all(UserData() / "logs", ec);
  }
  // Copies `file` among the artefacts as `name`.
  static void Keep(const fs::path& file, const std::string& name) {
    std::error_code ec;
    fs::create_directories(kArtifacts, ec);
    fs::copy_file(file, kArtifacts / name, fs::copy_options::overwrite_existing, ec);
  }
  void KeepLog(const std::string& name) {
    std::error_code ec;
    fs::create_directories(kArtifacts, ec);
    std::ofstream(kArtifacts / name) << Log();
  }
  static void ExpectCleanLog(const std::string& log) {
    EXPECT_EQ(log.find("[script] error in"), std::string::npos) << log;
    EXPECT_FALSE(std::regex_search(log, std::regex(R"(\[ui\] .* failed in)"))) << log;
    EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
  }
  // The profile setting files below the user data folder.
  std::vector<fs::path> ProfileSettingFiles() const {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::exists(UserData() / "profile_settings", ec)) return files;
    for (const auto& e : fs::recursive_directory_iterator(UserData() / "profile_settings", ec)) {
      if (e.is_regular_file() && e.path().filename() == "63E83FFF.bin") files.push_back(e.path());
    }
    return files;
  }
  // The views whose new best the round logs, and their rows in the store.
  static std::vector<int> RoundViews() {
    return {kOverallView, int(zt::tools::kSyntheticTrackViews[0] & 0xFFFF),
            int(zt::tools::kSyntheticPackViews[0] & 0xFFFF)};
  }
};

TEST_F(PlayFromMenuProgramTest, HeadlessAPlayersRoundGoesFromTheTitleThroughTheSongAndBack) {
  const fs::path wav = tmp_.path() / "round.wav";
  ClearLogs();
  // Played at double particle density and with No Background on.
  const int code = Run({"--headless=true", "--headless_frames=" + std::to_string(kRoundFrames), "--mnk_mode=true",
                        "--keybind_a=Return", "--input_script=" + Presses().string(), "--audio_device=null",
                        "--audio_capture_path=" + wav.string(), "--particle_quality=2", "--no_background=true"});
  KeepLog("round.log");
  ASSERT_EQ(code, 0) << ReadFile(output());
  const std::string log = Log();
  ExpectCleanLog(log);

  const std::vector<std::string> screens = EnteredScreens(log);
  EXPECT_TRUE(InOrder(screens, {kTitle, kSongSelect, kGetReady, kHud, kResults, kTitle})) << log;

  // The 72 spark counts were doubled as they were read: the first frame of
  // play has none left to change. The city is hidden once the song's
  // screens come up and shown again with its results.
  EXPECT_NE(log.find("[particles] quality 2.00x: 0 of 72 firework settings changed"), std::string::npos) << log;
  const size_t song = log.find(std::string("[ui] entering screen ") + kGetReady);
  const size_t hidden = log.find("[modifiers] No Background: city hidden");
  const size_t results = log.find(std::string("[ui] entering screen ") + kResults);
  ASSERT_NE(hidden, std::string::npos) << log;
  EXPECT_LT(song, hidden);
  EXPECT_LT(hidden, results);
  EXPECT_NE(log.find("[modifiers] No Background: city shown", hidden), std::string::npos) << log;

  // The new best of the overall view and of the track's and the pack's
  // level-0 views, each logged and kept in the local leaderboards.
  const std::string store = ReadFile(UserData() / "leaderboards.txt");
  Keep(UserData() / "leaderboards.txt", "leaderboards.txt");
  for (const int view : RoundViews()) {
    SCOPED_TRACE("view " + std::to_string(view));
    std::smatch m;
    const std::regex best("\\[leaderboards\\] view " + std::to_string(view) + R"(: new best (-?\d+) for )");
    ASSERT_TRUE(std::regex_search(log, m, best)) << log;
    EXPECT_GT(std::stoll(m[1].str()), 0);
    EXPECT_TRUE(std::regex_search(store, std::regex("(^|\\n)" + std::to_string(view) + " [0-9A-Fa-f]{16} [1-9]")))
        << store;
  }

  // The progress saved in the profile: the 564-byte block, valid, with a
  // best grade for the track at level 0.
  const std::vector<fs::path> files = ProfileSettingFiles();
  ASSERT_EQ(files.size(), 1u) << log;
  Keep(files[0], "63E83FFF.bin");
  const std::string block = ReadFile(files[0]);
  ASSERT_EQ(block.size(), 564u);
  EXPECT_EQ(uint8_t(block[0]), 1u);
  EXPECT_NE(int8_t(block[20]), -1);

  // The menu's and the hits' sounds are heard.
  Keep(wav, "round.wav");
  const std::optional<double> from = SoundsFrom(log);
  ASSERT_TRUE(from.has_value()) << log;
  EXPECT_GT(WavPeak(wav, *from), 0.01);
}

TEST_F(PlayFromMenuProgramTest, HeadlessWithoutInputTheGameStaysAtTheTitleAndKeepsNothing) {
  const fs::path wav = tmp_.path() / "idle.wav";
  ClearLogs();
  const int code = Run({"--headless=true", "--headless_frames=" + std::to_string(kIdleFrames), "--mnk_mode=true",
                        "--keybind_a=Return", "--audio_device=null", "--audio_capture_path=" + wav.string()});
  KeepLog("idle.log");
  ASSERT_EQ(code, 0) << ReadFile(output());
  const std::string log = Log();
  ExpectCleanLog(log);
  const std::vector<std::string> screens = EnteredScreens(log);
  ASSERT_FALSE(screens.empty()) << log;
  EXPECT_EQ(screens.back(), kTitle) << log;
  EXPECT_FALSE(InOrder(screens, {kSongSelect})) << log;

  EXPECT_EQ(log.find("new best"), std::string::npos) << log;
  const std::string store =
      fs::exists(UserData() / "leaderboards.txt") ? ReadFile(UserData() / "leaderboards.txt") : "";
  for (const int view : RoundViews()) {
    EXPECT_FALSE(std::regex_search(store, std::regex("(^|\\n)" + std::to_string(view) + " "))) << store;
  }
  EXPECT_TRUE(ProfileSettingFiles().empty());

  // No menu move and no hit: after loading, nothing is heard.
  Keep(wav, "idle.wav");
  const std::optional<double> from = SoundsFrom(log);
  ASSERT_TRUE(from.has_value()) << log;
  const double onset = WavOnsetPeak(wav, *from);
  EXPECT_GE(onset, 0.0);
  EXPECT_LE(onset, 0.01);
}

// The frame step clock holds under load: the same scripted round (presses
// at fixed frames), run once as it is and once beside a busy thread on
// every core, judges its presses alike. The song's score, which the
// judgement of each press's offset from its note's time makes, is one
// (a press judged a frame off moves it).
TEST_F(PlayFromMenuProgramTest, HeadlessUnderTheFrameStepClockALoadedMachineJudgesThePressesAlike) {
  const fs::path presses = tmp_.path() / "stepped.keys";
  std::ofstream(presses) << kSteppedPresses;
  auto scores = [&](const std::string& name) -> std::string {
    std::error_code ec;
    fs::remove_all(UserData(), ec);  // no best score of the other run
    const int code =
        Run({"--headless=true", "--headless_frames=" + std::to_string(kSteppedSongEnd), "--mnk_mode=true",
             "--keybind_a=Return", "--input_script=" + presses.string(), "--audio_device=null",
             "--frame_step_ms=16.6666667"});
    KeepLog(name + ".log");
    EXPECT_EQ(code, 0) << ReadFile(output());
    const std::string log = Log();
    // The first song's score (the presses go on after its results).
    std::smatch m;
    const std::regex best("\\[leaderboards\\] view " + std::to_string(kOverallView) + R"(: new best (-?\d+))");
    EXPECT_TRUE(std::regex_search(log, m, best)) << name << ": no score\n" << log;
    return m.empty() ? std::string() : m[1].str();
  };
  const std::string idle = scores("stepped_idle");
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
    busy.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  }
  const std::string loaded = scores("stepped_loaded");
  stop.store(true);
  for (std::thread& t : busy) t.join();
  EXPECT_EQ(idle, loaded) << "the scores of the idle and the loaded run";
}

// A bright pixel: a channel of 200 or more.
bool Bright(const std::array<uint8_t, 4>& p) { return p[0] >= 200 || p[1] >= 200 || p[2] >= 200; }

// The frame the windowed rounds take: after the song's first six hits, 28
// frames after a hit and 3 before the next (presses every 8 frames meet the
// notes, every 30, at every 24th or 32nd frame). The hit's flash has faded
// to 5 % there, so that a hit a frame off in one round changes the city's
// light by a fraction of a percent. Four notes later (frame 362) the checks
// saw the same margins; the bursts of six hits are enough for every one.
constexpr int kSteppedFrame = 242;

class PlayFromMenuWindowTest : public PlayFromMenuProgramTest {
 protected:
  // A windowed round keyed on `key` ("a" or "x", which hits nothing), with
  // the flags `extra` added, its frame `kSteppedFrame` kept as `name`. The
  // game's clock moves a 60th of a second at each present
  // (--frame_step_ms), so that frame is the same moment of the song in
  // every round, however fast the host draws: the city, the water and the
  // burst flash stand alike, and only the sparks differ (their random draws
  // interleave with the sound thread's). The frame when the log shows it
  // was taken during the song; otherwise nullopt, with the failures said.
  std::optional<PngImage> SteppedRound(const std::string& key, const std::string& name,
                                       const std::vector<std::string>& extra = {}) {
    const fs::path capture = tmp_.path() / name;
    const fs::path presses = tmp_.path() / "stepped.keys";
    if (!fs::exists(presses)) std::ofstream(presses) << kSteppedPresses;
    std::error_code ec;
    fs::remove(capture, ec);
    ClearLogs();
    std::vector<std::string> args = {"--fullscreen=false", "--mnk_mode=true", "--input_script=" + presses.string(),
                                     "--capture_frame=" + std::to_string(kSteppedFrame),
                                     "--capture_path=" + capture.string(),
                                     "--quit_after_frames=" + std::to_string(kSteppedFrame + 1)};
    const std::vector<std::string> stepped = zt::testing::SteppedWindowFlags(divisor_);
    args.insert(args.end(), stepped.begin(), stepped.end());
    if (key == "x") {
      args.push_back("--keybind_x=Return");
      args.push_back("--keybind_a=F12");
    } else {
      args.push_back("--keybind_a=Return");
    }
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunUnderXvfb({}, args), 0) << ReadFile(output());
    const std::string log = Log();
    KeepLog(name + ".log");
    ExpectCleanLog(log);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(log, m, std::regex(R"(loading done after (\d+) loading-screen frames)")) &&
                std::stoi(m[1].str()) < kSteppedFirstPress)
        << name << ": loading did not end before the first press\n"
        << log;
    const size_t song = log.find(std::string("[ui] entering screen ") + kHud);
    const size_t taken = log.find("capture: frame " + std::to_string(kSteppedFrame) + " written");
    const size_t results = log.find(std::string("[ui] entering screen ") + kResults);
    const bool in_song = song != std::string::npos && taken != std::string::npos && song < taken &&
                         (results == std::string::npos || taken < results);
    EXPECT_TRUE(in_song) << name << ": frame " << kSteppedFrame << " was not taken during the song\n" << log;
    if (!in_song) return std::nullopt;
    return zt::testing::KeepAndReadCapturedFrame(capture, kArtifacts, divisor_);
  }
  // The rounds' frame is drawn at 1/divisor_ of the console's size; each
  // test sets the one its checks still tell apart with margin.
  int divisor_ = 1;
};

// The frame of a round keyed with button A shows the bursts in the night
// sky: of the pixels dark in the frame of a round keyed with X (which hits
// nothing), it lights at least a hundredth of the frame more than the
// other way round (the rounds' cameras stand alike there; a camera shaken
// apart by a hit would shift the city's edges both ways, which the
// difference leaves out). Drawn at 320 x 180 (a quarter of the console's
// frame each way), the bursts light some 2900 to 3300 sky pixels there and
// darken none, against the 576 asked. The count of bright pixels over the
// whole frame does not tell the bursts: the sparks of the strongest hits'
// section, blended over the lit city, take more of its pixels below the
// mark than the burst's flash puts above it.
TEST_F(PlayFromMenuWindowTest, AFrameDuringTheSongShowsTheBurstsOfTheHitNotes) {
  if (rex::process::FindProgramOnPath("xvfb-run").empty()) {
    GTEST_SKIP() << "xvfb-run is not installed: no frame is captured";
  }
  divisor_ = 4;
  const std::optional<PngImage> hit = SteppedRound("a", "round_a.png");
  ASSERT_TRUE(hit.has_value());
  const std::optional<PngImage> missed = SteppedRound("x", "round_x.png");
  ASSERT_TRUE(missed.has_value());
  EXPECT_EQ(zt::testing::BurstFault(*hit, *missed), "");
}

// With No Background on and every draw listed, a frame taken inside the
// song is of one colour; the same round without No Background shows
// something else. One colour or several is told at any size: the frames
// are 320 x 180.
TEST_F(PlayFromMenuWindowTest, WithNoBackgroundAndEveryDrawListedAFrameOfTheSongIsOfOneColour) {
  if (rex::process::FindProgramOnPath("xvfb-run").empty()) {
    GTEST_SKIP() << "xvfb-run is not installed: no frame is captured";
  }
  divisor_ = 4;
  const std::optional<PngImage> hidden =
      SteppedRound("a", "no_background.png", {"--no_background=true", "--no_background_draws=0:0"});
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(zt::testing::FrameColours(*hidden), 1u);
  const std::optional<PngImage> shown = SteppedRound("a", "background.png");
  ASSERT_TRUE(shown.has_value());
  // Without it the city shows, with it nothing but the clear colour.
  EXPECT_TRUE(zt::testing::FrameColours(*shown) > 1 ||
              shown->At(shown->width / 2, shown->height / 2) != hidden->At(hidden->width / 2, hidden->height / 2));
}

// The graphics layer's firework effects in the windowed round, each turned
// on alone against a round with every one off, the PNGs kept as
// effects_*.png. The checks take the pixels of each kind in the round with
// every effect off, told apart by the synthetic copy's plain colours: the
// empty view (the sky's backdrop lies above the song's view), the water's
// flat grey and the city's red pieces (LookOf).
int Luma(const std::array<uint8_t, 4>& p) { return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000; }

// How the pixels that show `look` in `plain` (in its rows above `below`:
// all by default) changed in `changed`: their number, the mean change of
// their luma and the median of its size.
struct Change {
  size_t count = 0;
  double mean = 0;
  int median_size = 0;
};
Change ChangeOf(const PngImage& plain, const PngImage& changed, Look look, uint32_t below = UINT32_MAX) {
  std::vector<int> sizes;
  double sum = 0;
  for (uint32_t y = 0; y < plain.height && y < changed.height && y < below; ++y) {
    for (uint32_t x = 0; x < plain.width && x < changed.width; ++x) {
      if (LookOf(plain.At(x, y)) != look) continue;
      const int d = Luma(changed.At(x, y)) - Luma(plain.At(x, y));
      sum += d;
      sizes.push_back(std::abs(d));
    }
  }
  Change c;
  c.count = sizes.size();
  if (sizes.empty()) return c;
  c.mean = sum / double(sizes.size());
  std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
  c.median_size = sizes[sizes.size() / 2];
  return c;
}
std::ostream& operator<<(std::ostream& out, const Change& c) {
  return out << c.count << " pixels, mean change " << c.mean << ", median size " << c.median_size;
}

// Of the pixels of `plain` (the rounds, stepped alike, draw the same
// sparks): how many of the empty view and the water whose 3 x 3
// neighbourhood is of one colour (flat), how many of those, and how many of
// the pixels along edges, have a luma in `changed` more than 2 from their
// own.
struct EdgeChanges {
  size_t flat = 0, flat_changed = 0, edge_changed = 0;
};
EdgeChanges EdgeChangesOf(const PngImage& plain, const PngImage& changed) {
  auto flat = [&](uint32_t x, uint32_t y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t nx = uint32_t(std::clamp(int(x) + dx, 0, int(plain.width) - 1));
        const uint32_t ny = uint32_t(std::clamp(int(y) + dy, 0, int(plain.height) - 1));
        if (plain.At(nx, ny) != plain.At(x, y)) return false;
      }
    }
    return true;
  };
  EdgeChanges e;
  for (uint32_t y = 0; y < plain.height && y < changed.height; ++y) {
    for (uint32_t x = 0; x < plain.width && x < changed.width; ++x) {
      const bool moved = std::abs(Luma(changed.At(x, y)) - Luma(plain.At(x, y))) > 2;
      if (flat(x, y)) {
        // The city's pieces take the flash's light, which a hit a frame
        // off in a round changes a little: flat neighbourhoods are taken
        // of the empty view and the water only.
        if (LookOf(plain.At(x, y)) == Look::kCity) continue;
        ++e.flat;
        e.flat_changed += moved;
      } else {
        e.edge_changed += moved;
      }
    }
  }
  return e;
}

// The pixels (every second across and down of the console's frame) within
// 2 to 8 pixels of the console's frame of a bright one (a channel of 200
// or more) that are not bright themselves: where the glow shows around the
// bursts.
std::vector<std::pair<uint32_t, uint32_t>> AroundBright(const PngImage& image) {
  auto bright = [&](uint32_t x, uint32_t y) { return Bright(image.At(x, y)); };
  const int step = int(zt::testing::FramePixels(image, 2)), reach = int(zt::testing::FramePixels(image, 8));
  std::vector<std::pair<uint32_t, uint32_t>> around;
  for (uint32_t y = uint32_t(reach); y + uint32_t(reach) < image.height; y += uint32_t(step)) {
    for (uint32_t x = uint32_t(reach); x + uint32_t(reach) < image.width; x += uint32_t(step)) {
      if (bright(x, y)) continue;
      bool near = false;
      for (int dy = -reach; dy <= reach && !near; dy += step) {
        for (int dx = -reach; dx <= reach && !near; dx += step) {
          near = std::max(std::abs(dx), std::abs(dy)) >= step && bright(x + dx, y + dy);
        }
      }
      if (near) around.emplace_back(x, y);
    }
  }
  return around;
}

// Five windowed rounds, the longest check of the suite (an entry of its
// own in the sanitizer build's suite). The counts it asks for are shares of
// the frame. Drawn at 320 x 180 (a quarter of the console's frame each
// way), each kind of pixel is some 10,000 of the frame's 57,600, and the
// changes keep the margins they have at 640 x 360: the city's light 6 for
// the 5 asked (5.9 at either size), the water's 16 for 2, FXAA's edge
// changes 700 for 5 with no flat pixel changed, the glow 40 for 4.
TEST_F(PlayFromMenuWindowTest, EachFireworkEffectChangesTheFrameAsItsSettingSays) {
  if (rex::process::FindProgramOnPath("xvfb-run").empty()) {
    GTEST_SKIP() << "xvfb-run is not installed: no frame is captured";
  }
  const std::vector<std::string> off = {"--city_lighting=0", "--water_glow=0", "--water_reflections=false",
                                        "--swap_post_effect=none", "--output_glow=0"};
  // One effect on after every effect off (a later flag on the command line
  // wins).
  auto round = [&](const std::vector<std::string>& flags, const std::string& name) {
    std::vector<std::string> args = off;
    args.insert(args.end(), flags.begin(), flags.end());
    return SteppedRound("a", name, args);
  };

  divisor_ = 4;
  const std::optional<PngImage> plain = round({}, "effects_off.png");
  ASSERT_TRUE(plain.has_value());
  for (const Look look : {Look::kEmpty, Look::kWater, Look::kCity}) {
    ASSERT_GT(ChangeOf(*plain, *plain, look).count, FrameShare(*plain, 1.0 / 50))
        << "look " << int(look) << ": the view lacks it";
  }
  const std::vector<std::pair<uint32_t, uint32_t>> around = AroundBright(*plain);
  ASSERT_GT(around.size(), FrameShare(*plain, 1.0 / 1000)) << "hardly a bright pixel: no burst is up in the frame";

  // City lighting: the city's pieces brighter, the empty view as it was.
  // The synthetic city stands a few tens of units from the bursts, and its
  // own light is near the default ceiling, so the standoff and the ceiling
  // are set to its scale.
  if (const auto lit = round({"--city_lighting=8", "--city_light_ceiling=4", "--city_light_standoff=60"},
                             "effects_city_lighting_8.png")) {
    const Change city = ChangeOf(*plain, *lit, Look::kCity), empty = ChangeOf(*plain, *lit, Look::kEmpty);
    EXPECT_GE(city.mean, 5) << city;
    // (The sparks, which differ between rounds, cover some of it.)
    EXPECT_EQ(empty.median_size, 0) << empty;
  }
  // Water glow: the water changes, the city does not. The flash has faded
  // at this frame, so half the fireworks' colour is washed over the water
  // (by default 6 %). The city is taken in the upper three fifths, above
  // its reflection in the water, which the water's glow lights too.
  if (const auto glowing = round({"--water_glow=2", "--water_glow_wash=0.5"}, "effects_water_glow_2.png")) {
    const Change water = ChangeOf(*plain, *glowing, Look::kWater);
    const Change city = ChangeOf(*plain, *glowing, Look::kCity, plain->height * 3 / 5);
    EXPECT_GE(std::fabs(water.mean), 2) << water;
    EXPECT_LE(city.median_size, 1) << city;
  }
  // FXAA: pixels change along the edges only, over the whole frame (the
  // lower part holds few edges of enough contrast at this frame; a pixel in
  // a thousand is left for the rounds' own differences).
  if (const auto smoothed = round({"--swap_post_effect=fxaa"}, "effects_fxaa.png")) {
    const EdgeChanges e = EdgeChangesOf(*plain, *smoothed);
    EXPECT_GT(e.flat, FrameShare(*plain, 1.0 / 20));
    EXPECT_LE(e.flat_changed, e.flat / 1000) << "of " << e.flat;
    EXPECT_GE(e.edge_changed, FrameShare(*plain, 1.0 / 10000));
  }
  // Output glow: brighter around the bright pixels.
  if (const auto glow = round({"--output_glow=1"}, "effects_output_glow_1.png")) {
    double change = 0;
    for (const auto& [x, y] : around) change += Luma(glow->At(x, y)) - Luma(plain->At(x, y));
    EXPECT_GE(change / double(around.size()), 4);
  }
}
#endif

}  // namespace

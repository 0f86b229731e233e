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
#include <vector>

#include "runtime/rex/process.h"
#include "tests/game/frame_checks.h"
#include "tests/game/png_read.h"
#include "tests/game/synthetic_program.h"
#include "tests/support/test_support.h"
#include "tools/synthetic_song.h"

namespace {
namespace fs = std::filesystem;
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

// A bright pixel: a channel of 200 or more.
bool Bright(const std::array<uint8_t, 4>& p) { return p[0] >= 200 || p[1] >= 200 || p[2] >= 200; }
uint32_t BrightPixels(const PngImage& image) {
  uint32_t n = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) n += Bright(image.At(x, y));
  }
  return n;
}

// The screens the log says were entered, with the seconds of the day.
struct Entry {
  std::string screen;
  double time;
};
std::vector<Entry> TimedEntries(const std::string& log) {
  std::vector<Entry> entries;
  const std::regex line(R"(\[\d{4}-\d\d-\d\d (\d\d):(\d\d):(\d\d\.\d+)\][^\n]*\[ui\] entering screen (\S+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    entries.push_back({m[4].str(), DayTime(m, 1)});
  }
  return entries;
}

class PlayFromMenuWindowTest : public PlayFromMenuProgramTest {
 protected:
  // A windowed round keyed on `key` ("a" or "x"), its frame `frame` kept as
  // `name`, with the flags `extra` added. The frame when it was taken during
  // a song, at least 2 s in (the first notes' rockets have burst by then);
  // otherwise nullopt, with the frame at which the next try should take it
  // in `retry`.
  std::optional<PngImage> Round(const std::string& key, int frame, const std::string& name, int* retry,
                                const std::vector<std::string>& extra = {}) {
    const fs::path capture = tmp_.path() / name;
    std::error_code ec;
    fs::remove(capture, ec);
    ClearLogs();
    std::vector<std::string> args = {"--fullscreen=false",
                                     "--mnk_mode=true",
                                     "--audio_device=null",
                                     "--input_script=" + Presses().string(),
                                     "--capture_frame=" + std::to_string(frame),
                                     "--capture_path=" + capture.string(),
                                     "--quit_after_frames=" + std::to_string(frame + 5)};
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

    const std::optional<double> taken = LineTime(log, "capture: frame " + std::to_string(frame) + " written");
    const std::optional<double> loaded = LineTime(log, "[core] loading done after");
    std::smatch m;
    int loading_frames = 0;
    if (std::regex_search(log, m, std::regex(R"(loading done after (\d+) loading-screen frames)"))) {
      loading_frames = std::stoi(m[1].str());
    }
    *retry = frame + 300;
    if (!taken || !loaded || *taken <= *loaded || frame <= loading_frames) return std::nullopt;
    // The presents a second since loading, to move the capture by.
    const double rate = double(frame - loading_frames) / (*taken - *loaded);
    std::optional<Entry> last;
    std::optional<double> first_song;
    for (const Entry& e : TimedEntries(log)) {
      if (e.time > *taken) break;
      last = e;
      if (e.screen == kHud && !first_song) first_song = e.time;
    }
    const double wanted = 3.0;  // seconds into the song
    if (last && last->screen == kHud) {
      if (*taken - last->time >= 2.0) return zt::testing::KeepAndReadCapturedFrame(capture, kArtifacts);
      *retry = frame + int(rate * (last->time + wanted - *taken)) + 1;
    } else if (first_song) {
      // Back into the first song: the fewer frames before it, the less a
      // run's pace can drift from this one's.
      *retry = frame + int(rate * (*first_song + wanted - *taken));
    } else {
      // Before the first song: it comes soon after the menus.
      *retry = frame + int(rate * wanted) + 10;
    }
    *retry = std::max(*retry, loading_frames + 1);
    return std::nullopt;
  }
};

// Disabled in the suite: it needs the game at a few frames a second in its
// window, so that the 15 s song is sampled while the bursts are up. Under
// Mesa's software OpenGL on a calm machine the debug build gets there (the
// two rounds take about 100 s); under the sanitizers, or on a loaded
// machine, it draws about one frame a second and the capture falls outside
// the bursts. Run it by hand with --gtest_also_run_disabled_tests.
TEST_F(PlayFromMenuWindowTest, DISABLED_AFrameDuringTheSongShowsTheBurstsOfTheHitNotes) {
  if (rex::process::FindProgramOnPath("xvfb-run").empty()) {
    GTEST_SKIP() << "xvfb-run is not installed: no frame is captured";
  }
  // Software OpenGL may draw fewer frames a second than the song's clock
  // runs, so a frame that fell outside the song is taken again, later or
  // earlier.
  int frame = 300;
  std::optional<PngImage> hit;
  for (int attempt = 0; attempt < 4 && !hit; ++attempt) {
    int retry = 0;
    hit = Round("a", frame, "round_a.png", &retry);
    if (!hit) frame = retry;
  }
  ASSERT_TRUE(hit.has_value()) << Log();
  std::optional<PngImage> missed;
  for (int attempt = 0, x_frame = frame; attempt < 4 && !missed; ++attempt) {
    int retry = 0;
    missed = Round("x", x_frame, "round_x.png", &retry);
    if (!missed) x_frame = retry;
  }
  ASSERT_TRUE(missed.has_value()) << Log();
  const uint32_t bright_hit = BrightPixels(*hit), bright_missed = BrightPixels(*missed);
  EXPECT_GE(bright_hit, bright_missed + 500) << "A: " << bright_hit << ", X: " << bright_missed;
}

// Disabled in the suite for the same reason as the round above. With No
// Background on and every draw listed, a frame taken inside the song is of
// one colour; the same round without No Background shows something else.
TEST_F(PlayFromMenuWindowTest, DISABLED_WithNoBackgroundAndEveryDrawListedAFrameOfTheSongIsOfOneColour) {
  if (rex::process::FindProgramOnPath("xvfb-run").empty()) {
    GTEST_SKIP() << "xvfb-run is not installed: no frame is captured";
  }
  auto in_song = [&](const std::string& name, const std::vector<std::string>& extra) {
    std::optional<PngImage> image;
    for (int attempt = 0, frame = 300; attempt < 4 && !image; ++attempt) {
      int retry = 0;
      image = Round("a", frame, name, &retry, extra);
      if (!image) frame = retry;
    }
    return image;
  };
  const std::optional<PngImage> hidden =
      in_song("no_background.png", {"--no_background=true", "--no_background_draws=0:0"});
  ASSERT_TRUE(hidden.has_value()) << Log();
  EXPECT_EQ(zt::testing::FrameColours(*hidden), 1u);
  const std::optional<PngImage> shown = in_song("background.png", {});
  ASSERT_TRUE(shown.has_value()) << Log();
  // Without it the sky shows (of one colour itself while no rocket is in
  // view), with it nothing but the clear colour.
  EXPECT_TRUE(zt::testing::FrameColours(*shown) > 1 || shown->At(640, 360) != hidden->At(640, 360));
}

// The graphics layer's firework effects in the windowed round, each turned
// on alone against a round with every one off, the frame taken at the same
// frame number, the PNGs kept as effects_*.png. The rounds are paced by
// the host's clock, so the same frame number is a nearby moment of the
// song, not the same picture: the checks compare what each kind of pixel
// shows, told apart by the hue of the synthetic copy's plain colours: the
// sky's dark blue, the water's blue-green, and the city's pieces (every
// other colour).
enum class Look { kSky, kWater, kCity };
Look LookOf(const std::array<uint8_t, 4>& p) {
  const int r = p[0], g = p[1], b = p[2];
  if (b > 2 * g && b > 2 * r) return Look::kSky;
  if (g > r + 16 && b > r + 16 && std::abs(g - b) < 24) return Look::kWater;
  return Look::kCity;
}
int Luma(const std::array<uint8_t, 4>& p) { return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000; }

struct LookStats {
  size_t count = 0;
  double mean = 0;  // of the luma
  int median = 0;   // of the luma
};
LookStats StatsOf(const PngImage& image, Look look) {
  std::vector<int> lumas;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (LookOf(image.At(x, y)) == look) lumas.push_back(Luma(image.At(x, y)));
    }
  }
  LookStats s;
  s.count = lumas.size();
  if (lumas.empty()) return s;
  double sum = 0;
  for (int l : lumas) sum += l;
  s.mean = sum / double(lumas.size());
  std::nth_element(lumas.begin(), lumas.begin() + lumas.size() / 2, lumas.end());
  s.median = lumas[lumas.size() / 2];
  return s;
}

// The share of neighbouring pixel pairs, across and down, whose luma
// steps by 64 or more: hard edges, which FXAA softens.
double HardStepShare(const PngImage& image) {
  size_t hard = 0, pairs = 0;
  for (uint32_t y = 0; y + 1 < image.height; ++y) {
    for (uint32_t x = 0; x + 1 < image.width; ++x) {
      const int l = Luma(image.At(x, y));
      hard += std::abs(l - Luma(image.At(x + 1, y))) >= 64;
      hard += std::abs(l - Luma(image.At(x, y + 1))) >= 64;
      pairs += 2;
    }
  }
  return double(hard) / double(pairs);
}

// The mean luma of the pixels within 2 to 8 pixels of a bright one (a
// channel of 200 or more) that are not bright themselves: where the glow
// shows around the bursts.
double AroundBrightMean(const PngImage& image) {
  auto bright = [&](uint32_t x, uint32_t y) { return Bright(image.At(x, y)); };
  double sum = 0;
  size_t n = 0;
  for (uint32_t y = 8; y + 8 < image.height; y += 2) {
    for (uint32_t x = 8; x + 8 < image.width; x += 2) {
      if (bright(x, y)) continue;
      bool near = false;
      for (int dy = -8; dy <= 8 && !near; dy += 2) {
        for (int dx = -8; dx <= 8 && !near; dx += 2) {
          near = std::max(std::abs(dx), std::abs(dy)) >= 2 && bright(x + dx, y + dy);
        }
      }
      if (!near) continue;
      sum += Luma(image.At(x, y));
      ++n;
    }
  }
  return n ? sum / double(n) : -1;
}

// Disabled for the same reason as the round above, five rounds here; run
// it by hand with --gtest_also_run_disabled_tests on a calm machine. The
// song's camera moves with the song's clock: rounds drawn at different
// paces show different views at the same frame number, and on a loaded
// machine (one to three frames a second) no note is hit, so the checks
// hold only where every round keeps the same pace and the bursts are up.
TEST_F(PlayFromMenuWindowTest, DISABLED_EachFireworkEffectChangesTheFrameAsItsSettingSays) {
  if (rex::process::FindProgramOnPath("xvfb-run").empty()) {
    GTEST_SKIP() << "xvfb-run is not installed: no frame is captured";
  }
  const std::vector<std::string> off = {"--city_lighting=0", "--water_glow=0", "--water_reflections=false",
                                        "--swap_post_effect=none", "--output_glow=0"};
  int frame = 300;
  std::optional<PngImage> plain;
  for (int attempt = 0; attempt < 4 && !plain; ++attempt) {
    int retry = 0;
    plain = Round("a", frame, "effects_off.png", &retry, off);
    if (!plain) frame = retry;
  }
  ASSERT_TRUE(plain.has_value()) << Log();
  // One effect on, the others off (a later flag on the command line wins).
  auto with = [&](const std::vector<std::string>& flags, const std::string& name) {
    std::vector<std::string> args = off;
    args.insert(args.end(), flags.begin(), flags.end());
    int retry = 0;
    std::optional<PngImage> image = Round("a", frame, name, &retry, args);
    EXPECT_TRUE(image.has_value()) << flags[0] << ": the frame fell outside the song\n" << Log();
    return image;
  };
  const LookStats sky = StatsOf(*plain, Look::kSky), city = StatsOf(*plain, Look::kCity);
  const LookStats water = StatsOf(*plain, Look::kWater);
  ASSERT_GT(sky.count, 1000u);
  ASSERT_GT(city.count, 1000u) << "the song's view shows no piece of the city";
  const double around = AroundBrightMean(*plain);
  EXPECT_GE(around, 0) << "no bright pixels: no burst is up in the frame";

  // City lighting: the city's pieces brighter, the sky as it was. The
  // synthetic city is lit at about its textures' full brightness, above
  // the default ceiling (0.35), so the ceiling is raised for it.
  if (const auto lit = with({"--city_lighting=8", "--city_light_ceiling=4"}, "effects_city_lighting_8.png")) {
    EXPECT_GE(StatsOf(*lit, Look::kCity).mean, city.mean + 3) << "city, off: " << city.mean;
    EXPECT_NEAR(StatsOf(*lit, Look::kSky).median, sky.median, 2);
  }
  // Water glow: the water differs, the city as it was; only where the
  // song's view shows the water.
  if (water.count < 1000) {
    std::cout << "[ note ] the song's view shows no water (" << water.count << " pixels): water glow not compared\n";
  } else if (const auto glowing = with({"--water_glow=2"}, "effects_water_glow_2.png")) {
    EXPECT_GE(std::fabs(StatsOf(*glowing, Look::kWater).mean - water.mean), 2.0) << "water, off: " << water.mean;
    EXPECT_NEAR(StatsOf(*glowing, Look::kCity).median, city.median, 2);
  }
  // FXAA: fewer hard steps, the flat sky as it was.
  if (const auto smoothed = with({"--swap_post_effect=fxaa"}, "effects_fxaa.png")) {
    EXPECT_LT(HardStepShare(*smoothed), HardStepShare(*plain));
    EXPECT_NEAR(StatsOf(*smoothed, Look::kSky).median, sky.median, 2);
  }
  // Output glow: brighter around the bursts.
  if (const auto glow = with({"--output_glow=1"}, "effects_output_glow_1.png"); glow && around >= 0) {
    EXPECT_GE(AroundBrightMean(*glow), around + 4);
  }
}
#endif

}  // namespace

/*
 * Checks the track length and tempo drawn beside song titles by running guest calls through the
 * installed overrides onto fake guest functions. The fake list element looks up each id and draws
 * its text by entry address, and the fake draw function notes what finally reaches it, so extra or
 * changed draws show up as records. Chart files in a temporary content folder supply the figures,
 * and the title in text record 5 selects the chart. Flags, the noted screen and the chart cache
 * outlive a single draw, so the fixture resets them around each test. The chart reader and the
 * title key are also tested directly, without the guest.
 */
#include "game/src/song_length.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/image_data_text.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/font_records.h"
#include "game/src/guest_overrides.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;
using zt::testing::TempDir;
using zt::testing::WriteFile;

constexpr uint32_t kIds = 0x40000000;  // the list element's id texts
constexpr uint32_t kStyle = 0x11223344;

// One call as it reached the fake draw function, after the overrides had their say.
struct Draw {
  std::string text;
  uint32_t style;
  uint32_t alignment;
  uint32_t r7;
  double scale;
  float x, y;  // the font's offset pair while drawing
};
std::vector<Draw> g_draws;
std::vector<std::string> g_list;  // the ids the fake list element draws

// Guest address of the font's x offset, 48 bytes into its transform; y follows 4 bytes on.
uint32_t Pair() { return image::Read(image::kFont) + uint32_t(offsetof(zt::guest::ui::Font, transform)) + 48; }

// Ids without the STR prefix all give record 5, so TRK120 or XYZ5 draw the same title as TRK5 and
// only the id can make a difference.
void FakeLookupText(rex::PPCContext& ctx, uint8_t*) {
  const std::string id = ctx.memory->ReadCString(uint32_t(ctx.r[4]));
  const uint32_t records = image::Read(image::kTextRecords);
  ctx.r[3] = id.starts_with("STR") ? records + 256 * uint32_t(std::stoul(id.substr(3))) : records + 256 * 5;
}
void FakePrepareText(rex::PPCContext& ctx, uint8_t*) {
  EXPECT_EQ(uint32_t(ctx.r[4]), 0x820043D0u);
  ctx.r[3] = ctx.r[5];
}
// The offset pair is read during the call, because it is back at its old values once the list has
// been drawn.
void FakeDrawText(rex::PPCContext& ctx, uint8_t*) {
  const rex::Memory& m = *ctx.memory;
  g_draws.push_back({m.ReadCString(uint32_t(ctx.r[5])), uint32_t(ctx.r[4]), uint32_t(ctx.r[6]), uint32_t(ctx.r[7]),
                     ctx.f[1], m.Read<float>(Pair()), m.Read<float>(Pair() + 4)});
}
// The song list: each id looked up, then its text drawn centred.
void FakeListElement(rex::PPCContext& ctx, uint8_t*) {
  for (const std::string& id : g_list) {
    // Each id overwrites the last at the same address, so an id text holds only until the next one
    // is looked up.
    ctx.memory->WriteCString(kIds, id);
    const uint32_t text =
        rex::Call<uint32_t>(ctx, image::Read(image::kLookupTextEntry), image::Read(image::kTextRecords), kIds);
    // The scale travels in a floating-point register, outside the argument list; the expected
    // scales are multiples of this 0.9.
    ctx.f[1] = 0.9;
    rex::Call(ctx, image::Read(image::kDrawTextEntry), image::Read(image::kFont), kStyle, text, 1u, 77u, 0u, 0u, 0u);
  }
}

class SongLengthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetSongLength();
    internal::SetSongContentFolder(content_.path());
    rex::filesystem::SetUserFolderOverride(user_.path());
    g_draws.clear();
    env_.CommitImage(0x002F0000);
    ASSERT_TRUE(env_.memory().Commit(kIds, 0x1000));
    auto& t = env_.functions();
    t.Register(image::Read(image::kLookupTextEntry), &FakeLookupText);
    t.Register(image::Read(image::kFontPrepareTextEntry), &FakePrepareText);
    t.Register(image::Read(image::kDrawTextEntry), &FakeDrawText);
    t.Register(image::Read(image::kDrawListElementEntry), &FakeListElement);
    // Installed after the fakes are registered, so that the overrides have functions at these
    // entries to pass calls on to.
    InstallGuestOverrides(t);
    // A program without this flag gets one backed by the fixture. Its callbacks hold `this`, so
    // TearDown must unregister it before the fixture is destroyed.
    if (!rex::cvar::FlagExists("scroll_speed")) {
      rex::cvar::FlagEntry e;
      e.name = "scroll_speed";
      e.kind = rex::cvar::FlagKind::kString;
      e.category = "TEST";
      e.get = [this] { return speed_; };
      e.set = [this](std::string_view v) {
        speed_ = std::string(v);
        return true;
      };
      rex::cvar::RegisterFlag(std::move(e));
      own_speed_ = true;
    }
    ASSERT_TRUE(rex::cvar::SetFlagByName("scroll_speed", "1"));
    SetTitle("Moonlight.Sonata");
    WriteFile(content_ / "Songs" / "MoonLight_easy.lvl", "Name x\nSongLength 185.5\nSongBPM 120\n");
    // Not counted as a chart: the first test expects one file found although two lie in the
    // folder.
    WriteFile(content_ / "Songs" / "other_hard.lvl", "SongLength 10\n");
  }
  void TearDown() override {
    // Flags are shared by the whole process, so changed values would leak into later tests; the
    // first test relies on 204 and 0.82 without setting them.
    for (const char* f : {"show_song_length", "song_length_offset", "song_info_scale", "song_info_drop"}) {
      rex::cvar::SetFlagByName(f, f == std::string("show_song_length")     ? "true"
                                  : f == std::string("song_length_offset") ? "204"
                                  : f == std::string("song_info_scale")    ? "0.82"
                                                                           : "0");
    }
    if (own_speed_) rex::cvar::UnregisterFlag("scroll_speed");
    rex::filesystem::SetUserFolderOverride(std::nullopt);
    internal::ResetSongLength();
  }
  void SetTitle(const std::string& title) {
    env_.memory().WriteCString(image::Read(image::kTextRecords) + 256 * 5, title);
  }
  // Returns only the draws of this list, since the record is emptied first.
  std::vector<Draw> DrawList(std::vector<std::string> ids) {
    g_list = std::move(ids);
    g_draws.clear();
    rex::Call(env_.ctx(), image::Read(image::kDrawListElementEntry), 0x1000u);
    return g_draws;
  }

  TempDir content_, user_;
  zt::testing::GuestEnv env_;
  std::string speed_ = "1";
  bool own_speed_ = false;
};

TEST_F(SongLengthTest, LengthAndTempoBesideTheTitle) {
  env_.memory().Write<float>(Pair(), 10.0f);
  env_.memory().Write<float>(Pair() + 4, 20.0f);
  ASSERT_TRUE(rex::cvar::SetFlagByName("song_info_drop", "3"));
  rex::LogCapture capture;
  std::vector<Draw> d = DrawList({"TRK5"});
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].text, "Moonlight.Sonata");
  EXPECT_EQ(d[1].text, "3:06");
  EXPECT_EQ(d[1].alignment, 0u);
  // The length sits 204 to the left, at 10 - 204 = -194, and the tempo as far to the right, at
  // 214; the drop of 3 moves y from 20 to 23.
  EXPECT_FLOAT_EQ(d[1].x, 10.0f - 204.0f);
  EXPECT_FLOAT_EQ(d[1].y, 23.0f);
  EXPECT_EQ(d[2].text, "120");
  EXPECT_EQ(d[2].alignment, 2u);
  EXPECT_FLOAT_EQ(d[2].x, 10.0f + 204.0f);
  for (const Draw& x : d) {
    EXPECT_EQ(x.style, kStyle);
    EXPECT_EQ(x.r7, 77u);
  }
  EXPECT_NEAR(d[1].scale, 0.82 * 0.9, 1e-9);
  // The shift must not outlast the extra draws, or later text in this font would move too.
  EXPECT_FLOAT_EQ(env_.memory().Read<float>(Pair()), 10.0f);
  EXPECT_FLOAT_EQ(env_.memory().Read<float>(Pair() + 4), 20.0f);
  EXPECT_TRUE(capture.Contains("[songs] found 1 chart files to read track lengths from"));
  EXPECT_TRUE(capture.Contains("[songs] 'Moonlight.Sonata': length 3:06, 120 BPM"));
  // Drawn again from the cache: no second chart read.
  DrawList({"TRK5"});
  int info_lines = 0;
  for (const rex::LoggedLine& l : capture.lines())
    info_lines += l.message.find("'Moonlight.Sonata'") != std::string::npos;
  EXPECT_EQ(info_lines, 1);
}

TEST_F(SongLengthTest, TempoTimesTheScrollSpeedAndTheScaleClamps) {
  struct Case {
    const char* speed;
    const char* scale;
    const char* tempo;
    double factor;
  };
  // A speed of 10 gives 960 = 120 x 8 and 0.1 gives 30 = 120 x 0.25, so the factor is held within
  // 0.25 to 8; the scale is held within 0.3 to 1.5.
  for (const Case& c : {Case{"2", "0.82", "240", 0.82}, Case{"10", "5", "960", 1.5}, Case{"0.1", "0.1", "30", 0.3}}) {
    SCOPED_TRACE(c.speed);
    ASSERT_TRUE(rex::cvar::SetFlagByName("scroll_speed", c.speed));
    ASSERT_TRUE(rex::cvar::SetFlagByName("song_info_scale", c.scale));
    std::vector<Draw> d = DrawList({"TRK5"});
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[2].text, c.tempo);
    EXPECT_NEAR(d[2].scale, c.factor * 0.9, 1e-9);
  }
}

TEST_F(SongLengthTest, WhatDrawsTheTitleAlone) {
  // Outside a list, a number past 119, a track without a chart, the flag off.
  g_draws.clear();
  rex::Call(env_.ctx(), image::Read(image::kDrawTextEntry), image::Read(image::kFont), kStyle,
            image::Read(image::kTextRecords) + 256 * 5, 1u, 0u, 0u, 0u, 0u);
  EXPECT_EQ(g_draws.size(), 1u);
  EXPECT_EQ(DrawList({"TRK120"}).size(), 1u);
  EXPECT_EQ(DrawList({"XYZ5"}).size(), 1u);
  // The noted screen persists between draws, so the order matters: leaderboard scripts, with
  // either slash, switch the extras off, Options and Hud switch them on, and the popup leaves them
  // as they were.
  SongLengthNoteUiScript("Main\\Leaderboards");
  EXPECT_EQ(DrawList({"TRK5"}).size(), 1u);
  SongLengthNoteUiScript("Main\\Options");
  EXPECT_EQ(DrawList({"TRK5"}).size(), 3u);
  SongLengthNoteUiScript("Main/LbFriends");
  EXPECT_EQ(DrawList({"TRK5"}).size(), 1u);
  SongLengthNoteUiScript("Popups\\Confirm");
  EXPECT_EQ(DrawList({"TRK5"}).size(), 1u);
  SongLengthNoteUiScript("Ingame\\Hud");
  EXPECT_EQ(DrawList({"TRK5"}).size(), 3u);
  ASSERT_TRUE(rex::cvar::SetFlagByName("show_song_length", "false"));
  EXPECT_EQ(DrawList({"TRK5"}).size(), 1u);
  ASSERT_TRUE(rex::cvar::SetFlagByName("show_song_length", "true"));
  SetTitle("Unknown Song");
  EXPECT_EQ(DrawList({"TRK5"}).size(), 1u);
}

TEST(SongLengthCharts, ReadsTheFirstTwelveLines) {
  struct Case {
    std::string chart;
    std::string length;
    double tempo;
  };
  const std::vector<Case> cases = {
      {"SongLength 185.5\n", "3:06", 0},
      {"SongLength 59.4\r\nSongBPM  96.5\r\n", "0:59", 96.5},
      {"SongLength 0\nSongBPM -3\n", "", 0},
      {"SongLength\nSongBPM\n", "", 0},
      {"SongBPM 100\nSongBPM 110\n", "", 110},
      {std::string(11, '\n') + "SongLength 61\nSongBPM 90\n", "1:01", 0},
      {std::string(20000, 'x') + "\nSongBPM 80", "", 80},
      {"SongLength 1e300\n", "", 0},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.chart);
    SongInfo info = ReadChartInfo(in);
    EXPECT_EQ(info.length, c.length) << c.chart.substr(0, 40);
    EXPECT_EQ(info.tempo, c.tempo) << c.chart.substr(0, 40);
  }
  // The key is the title up to its first dot in lower case; spaces stay.
  EXPECT_EQ(ChartKey("Moonlight.Sonata.No14"), "moonlight");
  EXPECT_EQ(ChartKey("FUR Elise"), "fur elise");
}

}  // namespace
}  // namespace ztr

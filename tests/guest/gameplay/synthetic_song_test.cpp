// The synthetic game copy's song, read by the game's own readers: the base
// catalogue, the three note charts, the song paths and the music.
#include "tools/synthetic_song.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/crt/platform_string.h"
#include "console/platform.h"
#include "console/sys/vfs.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/catalogue_file.h"
#include "game/guest/gameplay/note_chart.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/scene/song_paths.h"
#include "game/guest/sound/music_stream.h"
#include "game/guest/sound/riff_files.h"
#include "tests/guest/data_fixture.h"
#include "tools/game_copy_writer.h"

namespace zt::guest::testing {
namespace {

using core::CataloguePack;
using core::CatalogueTrack;
using scene::SongPath;

constexpr uint32_t kStringSize = sizeof(console::PlatformString);

class SyntheticSongTest : public DataTest {
 protected:
  // One copy for the suite, written as the copy writer writes it.
  static void SetUpTestSuite() {
    copy_ = new zt::testing::TempDir();
    std::string error;
    tools::GameCopySpec spec;
    spec.with_scripts = false;
    ASSERT_TRUE(tools::WriteSyntheticGameCopy(copy_->path(), spec, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete copy_;
    copy_ = nullptr;
  }

  SyntheticSongTest() {
    console::platform().vfs().Unmount("game");
    console::platform().vfs().Mount("game", copy_->path());
  }

  // The base catalogue read as the start-up reads it; its one track.
  uint32_t ReadCatalogue() {
    return core::ParseCatalogueFile(ctx(), catalogue(), GuestString(image::kBaseContentRoot.text));
  }
  uint32_t Track() {
    const uint32_t pack = ReadCatalogue();
    return pack == 0 ? 0 : core::PackTrackAt(ctx(), pack, 0);
  }
  // The track's four file names for `level` as the game builds them: the
  // pack's folder and the music file's name less its extension.
  std::vector<std::string> SongFiles(uint32_t track, int32_t level) {
    const uint32_t pack = memory().View<CatalogueTrack>(track)->pack.addr();
    const std::string music = console::StringRead(memory(), track + offsetof(CatalogueTrack, fileName));
    const std::string base = console::StringRead(memory(), pack + offsetof(CataloguePack, rootPath)) +
                             std::filesystem::path(music).stem().string();
    const uint32_t names = Block(4 * kStringSize);
    for (uint32_t i = 0; i < 4; ++i) console::StringInit(ctx(), names + i * kStringSize);
    EXPECT_TRUE(core::CurrentSongAssign(ctx(), PlatformString(base), names, level));
    std::vector<std::string> out;
    for (uint32_t i = 0; i < 4; ++i) out.push_back(console::StringRead(memory(), names + i * kStringSize));
    return out;
  }

  static zt::testing::TempDir* copy_;
};

zt::testing::TempDir* SyntheticSongTest::copy_ = nullptr;

TEST_F(SyntheticSongTest, TheBaseCatalogueHoldsOnePackWithOneTrackAndTheirLeaderboardViews) {
  const uint32_t pack = ReadCatalogue();
  ASSERT_NE(pack, 0u);
  const CataloguePack* p = memory().View<CataloguePack>(pack);
  EXPECT_EQ(p->id, 0);
  EXPECT_EQ(p->isDlc, 0);
  EXPECT_EQ(p->trackCount, 1);
  EXPECT_EQ(p->modelCount, 0);
  EXPECT_NE(p->unlockIconSheet, 0u);
  const uint32_t track = core::PackTrackAt(ctx(), pack, 0);
  ASSERT_NE(track, 0u);
  const CatalogueTrack* t = memory().View<CatalogueTrack>(track);
  EXPECT_EQ(t->id, 0);  // score row 0
  EXPECT_EQ(core::CatalogueTrackAt(ctx(), catalogue(), 0), track);
  EXPECT_EQ(console::StringRead(memory(), track + offsetof(CatalogueTrack, fileName)), tools::kSyntheticSongMusicFile);

  // Both variants at all three levels: a view of its own, never 0 and
  // never an overall view, the pack's apart from the track's.
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const int32_t track_view = t->leaderboardViews[i];
    const int32_t pack_view = p->leaderboardViews[i];
    EXPECT_EQ(uint32_t(track_view), tools::kSyntheticTrackViews[i]);
    EXPECT_EQ(uint32_t(pack_view), tools::kSyntheticPackViews[i]);
    for (int32_t view : {track_view, pack_view}) {
      EXPECT_NE(view, 0);
      EXPECT_NE(view, 249);
      EXPECT_NE(view, 250);
    }
    EXPECT_NE(track_view, pack_view);
  }
}

TEST_F(SyntheticSongTest, EachLevelsChartGivesItsNotes) {
  const uint32_t track = Track();
  ASSERT_NE(track, 0u);
  struct Case {
    int32_t level;
    size_t notes;
    float step;
    std::vector<int32_t> buttons;  // in turn
  };
  const Case cases[] = {{0, 25, 0.5f, {0}}, {1, 25, 0.5f, {0, 2, 4, 6}}, {2, 49, 0.25f, {0, 2, 4, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const std::string chart = SongFiles(track, c.level)[0];
    const uint32_t table = Block(sizeof(gameplay::TextTable));
    ASSERT_TRUE(gameplay::LoadTextTable(ctx(), table, GuestString(chart))) << chart;
    gameplay::ReadChartHeader(ctx(), table);
    EXPECT_EQ(image::Read(memory(), image::kFlightTime), tools::kSyntheticFlightSeconds);

    std::vector<gameplay::NoteRow> notes;
    const int32_t rows = memory().View<gameplay::TextTable>(table)->rowCount;
    for (int32_t r = 6; r < rows; ++r) {
      gameplay::NoteRow note;
      if (gameplay::ReadNoteRow(ctx(), table, r, note)) notes.push_back(note);
    }
    gameplay::FreeTextTable(ctx(), table);
    ASSERT_EQ(notes.size(), c.notes);
    for (size_t i = 0; i < notes.size(); ++i) {
      SCOPED_TRACE(i);
      const gameplay::NoteRow& n = notes[i];
      EXPECT_NEAR(n.hitTime, 1.0f + c.step * float(i), 1e-5f);
      EXPECT_NEAR(n.hitTime - n.launchTime, tools::kSyntheticFlightSeconds, 1e-5f);
      // The rocket factory makes rockets of kinds 2 to 18 only.
      EXPECT_GE(n.effectKind, 2);
      EXPECT_LE(n.effectKind, 18);
      EXPECT_EQ(n.buttonValue, c.buttons[i % c.buttons.size()]);
      EXPECT_EQ(n.burstValue, n.buttonValue);
      EXPECT_EQ(n.flags, 0);
      EXPECT_EQ(n.lane, 0);
      EXPECT_EQ(n.launchForm, gameplay::LaunchForm::kNearest);
    }
    EXPECT_NEAR(notes.back().hitTime, 13.0f, 1e-5f);
  }
}

TEST_F(SyntheticSongTest, ThePathsHoldTheCameraStillLookingAheadAtTheBurstsAboveTheLaunches) {
  const uint32_t track = Track();
  ASSERT_NE(track, 0u);
  const std::vector<std::string> names = SongFiles(track, 0);
  const uint32_t paths = Block(3 * sizeof(SongPath));
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(names[k + 1]);
    ASSERT_EQ(scene::LoadSongPath(ctx(), paths + k * sizeof(SongPath), GuestString(names[k + 1]), 0, k < 2 ? 1 : 0,
                                  tools::kSyntheticSongSeconds),
              1u);
  }
  auto points = [this](uint32_t array, uint32_t count) {
    std::vector<scene::Vec3> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(scene::LoadVector(memory(), array + 12 * i));
    return out;
  };
  auto all_of_path = [&](uint32_t k) {
    const SongPath* p = memory().View<SongPath>(paths + k * sizeof(SongPath));
    std::vector<scene::Vec3> out = points(p->points, p->pointCount);
    for (const scene::Vec3& v : points(p->leadIn, p->leadInCount)) out.push_back(v);
    for (const scene::Vec3& v : points(p->leadOut, p->leadOutCount)) out.push_back(v);
    return out;
  };
  const std::vector<scene::Vec3> camera = all_of_path(0), target = all_of_path(1), launch = all_of_path(2);
  ASSERT_GE(camera.size(), 2u);
  ASSERT_GE(target.size(), 2u);
  ASSERT_GE(launch.size(), 1u);
  const scene::Vec3 c = camera[0], t = target[0];
  for (const scene::Vec3& v : camera) EXPECT_TRUE(v.x == c.x && v.y == c.y && v.z == c.z);
  for (const scene::Vec3& v : target) EXPECT_TRUE(v.x == t.x && v.y == t.y && v.z == t.z);
  // The camera looks ahead at the city, a little up: the target in front
  // of it and above it, at less than half its distance ahead.
  EXPECT_GT(t.y, c.y);
  EXPECT_GT(t.z - c.z, 2.0f * (t.y - c.y));
  for (const scene::Vec3& v : launch) EXPECT_LT(v.y, t.y);

  // Still all through the song and past its ends, as the play update and
  // the note placement evaluate the two paths.
  for (float time : {-1.0f, 0.0f, 3.3f, 7.5f, 15.0f, 20.0f}) {
    SCOPED_TRACE(time);
    const uint32_t out = Block(12);
    for (uint32_t k = 0; k < 2; ++k) {
      scene::EvaluatePath(ctx(), out, paths + k * sizeof(SongPath), 0, 0, 0, time);
      const scene::Vec3 v = scene::LoadVector(memory(), out);
      const scene::Vec3 want = k == 0 ? c : t;
      EXPECT_NEAR(v.x, want.x, 1e-4f);
      EXPECT_NEAR(v.y, want.y, 1e-4f);
      EXPECT_NEAR(v.z, want.z, 1e-4f);
    }
  }
  // A note's rocket starts at the launch point nearest to its target,
  // straight below it.
  const uint32_t at = Block(12);
  scene::StoreVector(memory(), at, t);
  const scene::Vec3 start =
      scene::LoadVector(memory(), scene::FindNearestPathPoint(ctx(), paths + 2 * sizeof(SongPath), at));
  EXPECT_EQ(start.x, t.x);
  EXPECT_EQ(start.z, t.z);
  EXPECT_LT(start.y, t.y);
}

TEST_F(SyntheticSongTest, TheMusicLastsFifteenSecondsAndPlaysOnce) {
  const uint32_t track = Track();
  ASSERT_NE(track, 0u);
  const uint32_t pack = memory().View<CatalogueTrack>(track)->pack.addr();
  const std::string path = console::StringRead(memory(), pack + offsetof(CataloguePack, rootPath)) +
                           console::StringRead(memory(), track + offsetof(CatalogueTrack, fileName));
  const uint32_t xma = Block(sizeof(sound::XmaFile));
  sound::XmaFileConstruct(ctx(), xma);
  ASSERT_EQ(sound::XmaFileOpen(ctx(), xma, GuestString(path), 0), 0u) << path;
  EXPECT_TRUE(sound::XmaFileHasXmaFormat(memory(), xma));
  const uint32_t xma2 = memory().View<sound::XmaFile>(xma)->xma2Block;
  ASSERT_NE(xma2, 0u);
  // The words the music stream takes: the loop count (byte 3), the loop
  // region, the rate and the length.
  const uint32_t loops = memory().Read<uint8_t>(xma2 + 3);
  const uint32_t loop_start = memory().Read<uint32_t>(xma2 + 4 * sound::kLoopStartWord);
  const uint32_t loop_end = memory().Read<uint32_t>(xma2 + 4 * sound::kLoopEndWord);
  const uint32_t rate = memory().Read<uint32_t>(xma2 + 4 * sound::kSampleRateWord);
  const uint32_t length = memory().Read<uint32_t>(xma2 + 4 * sound::kLengthWord);
  ASSERT_NE(rate, 0u);
  EXPECT_EQ(float(length) / float(rate), 15.0f);
  EXPECT_EQ(loops, 0u);
  // The loop region spans the song: the song paths take its length.
  EXPECT_EQ(loop_start, 0u);
  EXPECT_EQ(loop_end, length);
  // The packets hold every sample of it: 2048 bytes of 2048 samples each.
  EXPECT_GE(memory().Read<uint32_t>(xma + sound::kXmaFileDataBytes), length);
  sound::XmaFileRelease(ctx(), xma);
}

}  // namespace
}  // namespace zt::guest::testing

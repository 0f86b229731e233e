// Catalogue files: the whole pack or nothing of it, required keys, the
// hidden-track links, the refusals, and the song file names.
#include <string>
#include <vector>

#include "console/crt/platform_list.h"
#include "console/crt/platform_string.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/catalogue_file.h"
#include "runtime/rex/logging.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using core::CatalogueModel;
using core::CataloguePack;
using core::CatalogueTrack;
using core::SongCatalogue;

// Writes catalogue packs as text files, runs the real parser on them and checks the records it
// builds. The parser tests write a pack folder, parse it by its guest path and then look at the
// returned pack, the catalogue's three lists and the links between tracks and models. A refused
// pack gives address 0 and must leave the lists as they were. Packs parsed in one test go into the
// same catalogue, so tests about clashes or content packs load the game's own pack, id 0, first.
// The last test leaves the parser and checks how song file names are put together.
class CatalogueFileTest : public DataTest {
 protected:
  // Takes the spelling of a key from the program image, so the files written here use the same
  // text the parser looks for.
  std::string Key(const image::String& key) { return image::Read(memory(), key); }

  // The track is named by its file name, not by its section: Hidden("Second.xma", 2) links to the
  // track whose Filename is Second.xma and puts the model in that track's slot 2.
  static std::string Hidden(const std::string& track, int level) {
    return "HiddenInTrack = " + track + "\r\nDifficulty = " + std::to_string(level) + "\r\n";
  }

  // Writes a pack folder under game:\<folder>\ with its shape and icon files.
  void WritePack(const std::string& folder, const std::string& contents) {
    // Only this text differs from case to case. The shape files and the icon sheet are always
    // written, so a refusal comes from the text unless a test removes one of them afterwards.
    WriteGameFile(folder + "\\contents.txt", contents);
    WriteGameFile(folder + "\\shape.txt", "1 2 3\n");
    WriteGameFile(folder + "\\shape2.txt", "4 5 6\n");
    WriteGameTexture(folder + "\\Unlock_firework_Icons.tga");
  }
  // Returns the guest address of the new pack, or 0 when it is refused. The trailing backslash is
  // part of the root path, to which file names such as shape.txt are added directly.
  uint32_t Parse(const std::string& folder) {
    return core::ParseCatalogueFile(ctx(), catalogue(), GuestString("game:\\" + folder + "\\"));
  }
  // The offset picks one of the lists inside the catalogue record, so one helper serves packs,
  // tracks and models.
  size_t Count(uint32_t list_offset) { return console::ListSize(memory(), catalogue() + list_offset); }
  size_t Packs() { return Count(offsetof(SongCatalogue, packs)); }
  size_t Tracks() { return Count(offsetof(SongCatalogue, tracks)); }
  size_t Models() { return Count(offsetof(SongCatalogue, models)); }
};

TEST_F(CatalogueFileTest, AWellFormedPackIsReadWholeWithItsLinks) {
  // Track_1 has id 4 and Track_2 has id 2, so file order and id order are opposite and a mix-up of
  // the two would show. The section [Other] must be passed over without spoiling the pack.
  WritePack("Content", PackSection(0) + TrackSection("Track_1", 4, "First.xma") +
                           TrackSection("Track_2", 2, "Second.xma") +
                           ModelSection("Model_1", 8, Hidden("Second.xma", 2) + "Filename2 = shape2.txt\r\n" +
                                                          Key(image::kModelParameterKey0) + " = 1.5\r\n" +
                                                          Key(image::kModelParameterKey4) + " = -2\r\n") +
                           ModelSection("Model_2", 3, Key(image::kModelAlwaysAvailableKey) + " = 1\r\n") +
                           "[Other]\r\nanything = at all\r\n");
  uint32_t pack = Parse("Content");
  ASSERT_NE(pack, 0u);
  const CataloguePack* p = memory().View<CataloguePack>(pack);
  EXPECT_EQ(p->id, 0);
  EXPECT_EQ(p->isDlc, 0);
  EXPECT_EQ(console::StringRead(memory(), pack + offsetof(CataloguePack, idsPackname)), "PACK_0");
  EXPECT_EQ(console::StringRead(memory(), pack + offsetof(CataloguePack, rootPath)), "game:\\Content\\");
  EXPECT_EQ(p->leaderboardViews[0], 100);
  EXPECT_EQ(p->leaderboardViews[5], 105);
  EXPECT_EQ(p->unlockFireworkVSize, 0.25f);
  EXPECT_NE(p->unlockIconSheet, 0u);
  EXPECT_EQ(p->trackCount, 2);
  EXPECT_EQ(p->modelCount, 2);

  uint32_t first = core::PackTrackAt(ctx(), pack, 0);  // file order
  uint32_t second = core::PackTrackAt(ctx(), pack, 1);
  EXPECT_EQ(core::CatalogueTrackAt(ctx(), catalogue(), 0), second);  // id order
  const CatalogueTrack* t = memory().View<CatalogueTrack>(second);
  EXPECT_EQ(t->id, 2);
  EXPECT_EQ(t->pack.addr(), pack);
  EXPECT_EQ(t->leaderboardViews[3], 23);
  EXPECT_EQ(t->unlockIcons[2].v, 0.75f);
  EXPECT_EQ(console::StringRead(memory(), second + offsetof(CatalogueTrack, idsSongname)), "SONG_2");
  // The model names Second.xma, so slot 2 of the first track has to stay empty.
  EXPECT_EQ(memory().View<CatalogueTrack>(first)->hiddenModels[2].addr(), 0u);

  // The last argument is a model id, not a position: 8 finds Model_1 although the catalogue holds
  // just two models.
  uint32_t hidden = core::CatalogueModelAt(ctx(), catalogue(), 8);
  ASSERT_NE(hidden, 0u);
  const CatalogueModel* m = memory().View<CatalogueModel>(hidden);
  // The link runs both ways: the model points at its track, and the track's slot numbered by the
  // difficulty, here 2, points back at the model.
  EXPECT_EQ(m->hiddenTrack.addr(), second);
  EXPECT_EQ(m->difficulty, 2);
  EXPECT_EQ(t->hiddenModels[2].addr(), hidden);
  EXPECT_EQ(console::StringRead(memory(), hidden + offsetof(CatalogueModel, fileName2)), "shape2.txt");
  // Each parameter key sets one float of the shape, 1.5 and -2 here; a float whose key is absent,
  // such as dFloats[0], keeps the default.
  EXPECT_EQ(m->shapes[0].dFloats[2], 1.5f);  // the first parameter key
  EXPECT_EQ(m->shapes[0].kFloats[2], -2.0f);  // the fifth
  EXPECT_EQ(m->shapes[0].dFloats[0], image::Read(memory(), image::kCatalogueDefaultD));
  uint32_t free_pick = core::CatalogueModelAt(ctx(), catalogue(), 3);
  // The value 1 under the always-available key makes the model unlocked from the start, and no
  // hidden track is needed then.
  EXPECT_EQ(memory().View<CatalogueModel>(free_pick)->unlockedFromStart, 1);
  EXPECT_EQ(memory().View<CatalogueModel>(free_pick)->hiddenTrack.addr(), 0u);
  EXPECT_EQ(dirty_disc.load(), 0);
}

TEST_F(CatalogueFileTest, RefusedFilesAddNothing) {
  // The base pack is in place; every case below must leave it alone.
  WritePack("Content", PackSection(0) + TrackSection("Track_1", 7, "Base.xma") +
                           ModelSection("Model_1", 5, Key(image::kModelAlwaysAvailableKey) + " = 1\r\n"));
  // The base pack now holds pack id 0, track id 7 and model id 5. The rows about ids already taken
  // clash with exactly these.
  ASSERT_NE(Parse("Content"), 0u);
  struct Case {
    const char* what;
    std::string contents;
  };
  const std::string always = Key(image::kModelAlwaysAvailableKey);
  // Each row spoils one thing in an otherwise usable pack. In rows such as "two tracks of one id"
  // a good Track_1 comes before the bad section, so the refusal must also keep the good record out
  // of the catalogue.
  const Case cases[] = {
      {"a malformed line", PackSection(3) + "no equals sign\r\n"},
      {"no Pack section", TrackSection("Track_1", 1, "A.xma")},
      {"the Pack section lacks a key", PackSection(3, false)},
      {"a pack id already taken", PackSection(0)},
      {"a track lacks a key", PackSection(3) + "[Track_1]\r\nFilename = A.xma\r\n"},
      {"two tracks of one id", PackSection(3) + TrackSection("Track_1", 1, "A.xma") + TrackSection("Track_2", 1, "B.xma")},
      {"a track id of another pack", PackSection(3) + TrackSection("Track_1", 1, "A.xma") + TrackSection("Track_2", 7, "B.xma")},
      {"a model id of another pack", PackSection(3) + ModelSection("Model_1", 5, always + " = 1\r\n")},
      {"a model lacks its file name", PackSection(3) + "[Model_1]\r\n" + Key(image::kCatalogueIdKey) + " = 9\r\n" + always + " = 1\r\n"},
      {"always-available 2 needs a hidden track", PackSection(3) + ModelSection("Model_1", 9, always + " = 2\r\n")},
      {"always-available 0 needs a difficulty", PackSection(3) + TrackSection("Track_1", 1, "A.xma") +
                                                    ModelSection("Model_1", 9, always + " = 0\r\nHiddenInTrack = A.xma\r\n")},
      {"a difficulty without a slot", PackSection(3) + TrackSection("Track_1", 1, "A.xma") + ModelSection("Model_1", 9, Hidden("A.xma", 3))},
      {"a negative difficulty", PackSection(3) + TrackSection("Track_1", 1, "A.xma") + ModelSection("Model_1", 9, Hidden("A.xma", -1))},
      {"a content pack id past the progress tables", PackSection(6)},
      {"a negative content pack id", PackSection(-1)},
      {"a content pack's track id past the progress tables", PackSection(3) + TrackSection("Track_1", 35, "A.xma")},
      {"a content pack's negative track id", PackSection(3) + TrackSection("Track_1", -1, "A.xma")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePack("Dlc", c.contents);
    EXPECT_EQ(Parse("Dlc"), 0u);
    // One of each is what the base pack brought. A track left over from a refused pack would raise
    // the count to 2, and a leftover id could also make a later row fail for the wrong reason.
    EXPECT_EQ(Packs(), 1u);
    EXPECT_EQ(Tracks(), 1u);
    EXPECT_EQ(Models(), 1u);
  }
  EXPECT_EQ(dirty_disc.load(), 0);
}

TEST_F(CatalogueFileTest, SectionsTakenAsTracksAndModels) {
  // The id is taken from the keys of a section and not from its name: "Track_" carries no number
  // and still gives track 2.
  WritePack("Content", TrackSection("Track_1", 1, "Skipped.xma") + PackSection(0) + TrackSection("Track_", 2, "Bare.xma") +
                           TrackSection("track_3", 3, "Lower.xma") + TrackSection("Trac", 4, "Part.xma") +
                           TrackSection("Track_34", 34, "Last.xma") + TrackSection("Track_40", 40, "Far.xma") +
                           ModelSection("Model_1", 9, Hidden("bare.xma", 0)));
  uint32_t pack = Parse("Content");
  ASSERT_NE(pack, 0u);
  // The first section is never a track; prefixes are case-sensitive and whole;
  // the game's own pack keeps track ids past the progress tables.
  std::vector<int32_t> ids;
  // PackTrackAt answers 0 past the last track, which ends the loop without a count.
  for (int32_t i = 0; uint32_t t = core::PackTrackAt(ctx(), pack, i); ++i) ids.push_back(memory().View<CatalogueTrack>(t)->id);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 34, 40}));
  // A hidden track named in another letter case leaves the model unlinked.
  uint32_t model = core::CatalogueModelAt(ctx(), catalogue(), 9);
  // A hidden track that cannot be found is no ground for refusal: the model is still added under
  // its id, only without a link.
  ASSERT_NE(model, 0u);
  EXPECT_EQ(memory().View<CatalogueModel>(model)->hiddenTrack.addr(), 0u);
}

TEST_F(CatalogueFileTest, ContentPacksLoadTheirStrings) {
  std::vector<uint32_t> calls;
  // Keeps the string pool address from r3 and checks the two texts while the call is in progress.
  Record(image::kLoadStringsFileForCatalogueEntry, [&](rex::PPCContext& c) {
    calls = {uint32_t(c.r[3])};
    EXPECT_EQ(Text(uint32_t(c.r[5])), "2");  // the pack id's decimal text, then the root
    EXPECT_EQ(Text(uint32_t(c.r[6])), "game:\\Dlc\\");
  });
  WritePack("Content", PackSection(0));
  WritePack("Dlc", PackSection(2));
  ASSERT_NE(Parse("Content"), 0u);
  // Pack id 0 is the game's own and asks for no strings file; id 2 does, and is marked as DLC.
  EXPECT_TRUE(calls.empty());
  uint32_t dlc = Parse("Dlc");
  ASSERT_NE(dlc, 0u);
  EXPECT_EQ(calls, (std::vector<uint32_t>{image::Read(image::kStringPool)}));
  EXPECT_EQ(memory().View<CataloguePack>(dlc)->isDlc, 1);
}

TEST_F(CatalogueFileTest, AMissingShapeFileOrIconSheetOfTheGamesOwnPackIsFatal) {
  WritePack("Content", PackSection(0) + ModelSection("Model_1", 1, Key(image::kModelAlwaysAvailableKey) + " = 1\r\n"));
  std::filesystem::remove(game_folder / "Content" / "shape.txt");
  ExpectFatal([&] { Parse("Content"); });
  // Clears whatever the interrupted parse left under id 0, so that the next pack, also id 0,
  // cannot be turned down for a taken id. Removing an id that is not there changes nothing.
  core::RemoveCataloguePack(ctx(), catalogue(), 0);
  WritePack("Icons", PackSection(0));
  std::filesystem::remove(game_folder / "Icons" / "Unlock_firework_Icons.tga");
  ExpectFatal([&] { Parse("Icons"); });
  ExpectFatal([&] { Parse("Nowhere"); });  // no catalogue file
}

TEST_F(CatalogueFileTest, AContentPackMissingAShapeFileOrItsIconSheetIsLeftOutByName) {
  rex::RegisterLogCategory("core");
  // Content packs also ask for their strings, and the folders written here have no strings file,
  // so an empty recorder takes that call.
  Record(image::kLoadStringsFileForCatalogueEntry);
  const std::string model = ModelSection("Model_1", 1, Key(image::kModelAlwaysAvailableKey) + " = 1\r\n");
  WritePack("Content", PackSection(0) + TrackSection("Track_1", 4, "First.xma"));
  ASSERT_NE(Parse("Content"), 0u);
  const struct {
    const char* folder;
    const char* removed;
    const char* warning;
  } cases[] = {
      {"Shapes", "shape.txt", "content pack 3 is left out: its firework model file game:\\Shapes\\shape.txt"},
      {"Icons", "Unlock_firework_Icons.tga",
       "content pack 3 is left out: its icon sheet game:\\Icons\\Unlock_firework_Icons.tga"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // A new capture in each round, opened before the parse, so that a warning logged in one round
    // cannot satisfy the check of the next.
    rex::LogCapture capture;
    WritePack(c.folder, PackSection(3) + TrackSection("Track_2", 2, "Second.xma") + model);
    std::filesystem::remove(game_folder / c.folder / c.removed);
    // The same missing file that is fatal for the game's own pack only makes a content pack come
    // back as 0.
    EXPECT_EQ(Parse(c.folder), 0u);
    EXPECT_TRUE(capture.Contains(c.warning));
    // The game's own pack is all that stays; the content pack can be read
    // again once its file is back.
    EXPECT_EQ(Packs(), 1u);
    // The one track is First.xma of the base pack. That pack has no models, so a model count above
    // 0 would be a remnant of the pack left out.
    EXPECT_EQ(Tracks(), 1u);
    EXPECT_EQ(Models(), 0u);
  }
  // Writing the folder again puts the icon sheet back. That the parse now succeeds also shows that
  // pack id 3, track id 2 and model id 1 were given up by the earlier attempts, because a taken id
  // is refused.
  WritePack("Icons", PackSection(3) + TrackSection("Track_2", 2, "Second.xma") + model);
  EXPECT_NE(Parse("Icons"), 0u);
  EXPECT_EQ(Packs(), 2u);
  EXPECT_EQ(Models(), 1u);
}

TEST_F(CatalogueFileTest, CurrentSongAssignBuildsTheSongFileNames) {
  // The level picks the chart suffix, 0 for easy, 1 for medium and 2 for hard; the other three
  // suffixes are the same at every level.
  const std::string chart[3] = {Key(image::kChartSuffixEasy), Key(image::kChartSuffixMedium), Key(image::kChartSuffixHard)};
  const std::string others[3] = {Key(image::kSongFileSuffix1), Key(image::kSongFileSuffix2), Key(image::kSongFileSuffix3)};
  auto names = [&] {
    // Four strings of 28 bytes lie side by side, the chart name first and the other three files
    // after it, so string i starts at n + 28 * i. Each is initialised before anything is assigned
    // to it.
    uint32_t n = Block(4 * 28);
    for (uint32_t i = 0; i < 4; ++i) console::StringInit(ctx(), n + 28 * i);
    return n;
  };
  auto read = [&](uint32_t n, uint32_t i) { return console::StringRead(memory(), n + 28 * i); };
  for (int32_t level = 0; level < 3; ++level) {
    uint32_t n = names();
    EXPECT_TRUE(core::CurrentSongAssign(ctx(), PlatformString("Songs\\Bolero"), n, level));
    EXPECT_EQ(read(n, 0), "Songs\\Bolero" + chart[level]);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read(n, i + 1), "Songs\\Bolero" + others[i]);
  }
  // Level 3 with an empty chart name: nothing changes.
  uint32_t n = names();
  // A marker in the second string shows that the refused call writes none of the names, not just
  // that it leaves the chart name empty.
  console::StringAssign(ctx(), n + 28, "kept");
  // Level 3 is the first one without a chart suffix, and with no chart name set there is nothing
  // to fall back on, so the call returns false.
  EXPECT_FALSE(core::CurrentSongAssign(ctx(), PlatformString("X"), n, 3));
  EXPECT_EQ(read(n, 0), "");
  EXPECT_EQ(read(n, 1), "kept");
  // A chart name already set is kept whatever the level; the others are rebuilt.
  console::StringAssign(ctx(), n, "chart.lvl");
  EXPECT_TRUE(core::CurrentSongAssign(ctx(), PlatformString("Y"), n, 7));
  EXPECT_EQ(read(n, 0), "chart.lvl");
  EXPECT_EQ(read(n, 1), "Y" + others[0]);
}

}  // namespace
}  // namespace zt::guest::testing

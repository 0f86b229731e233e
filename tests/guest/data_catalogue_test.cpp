// The song catalogue's records, id order, queries and pack removal.
#include <string>
#include <vector>

#include "console/crt/platform_list.h"
#include "console/crt/platform_string.h"
#include "console/gfx/gfx.h"
#include "console/platform.h"
#include "console/sys/content.h"
#include "console/sys/vfs.h"
#include "game/guest/core/catalogue.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using core::CatalogueModel;
using core::CataloguePack;
using core::CatalogueTrack;
using core::SongCatalogue;

// Builds packs, tracks and models by hand in guest memory and checks how the catalogue orders,
// finds and removes them. The helpers start a record from its defaults, fill in the links, append
// tracks and models to their pack and, unless told not to, insert the record in the catalogue's
// list. A track is thus reached in two ways, in appending order through its pack and in id order
// through the catalogue, and the tests compare both. A pack must exist before its tracks, and a
// track before a model hidden in it, because the helpers take those addresses.
class CatalogueTest : public DataTest {
 protected:
  // Passing false for insert gives a record outside the catalogue, for a test that wants to
  // attempt the insertion itself or only look at the fields.
  uint32_t Pack(int32_t id, bool insert = true) {
    uint32_t p = Block(sizeof(CataloguePack));
    core::CataloguePackDefaults(ctx(), p);
    memory().View<CataloguePack>(p)->id = id;
    // Follows the rule seen when files are parsed: id 0 is the game's own pack and other ids are
    // content packs.
    memory().View<CataloguePack>(p)->isDlc = id != 0;
    if (insert) {
      EXPECT_TRUE(core::CatalogueInsertPack(ctx(), catalogue(), p));
    }
    return p;
  }
  uint32_t Track(uint32_t pack, int32_t id, const std::string& name, bool insert = true) {
    uint32_t t = Block(sizeof(CatalogueTrack));
    core::CatalogueTrackDefaults(ctx(), t);
    memory().View<CatalogueTrack>(t)->pack = pack;
    memory().View<CatalogueTrack>(t)->id = id;
    // Has to come after the defaults, which set the string up as empty.
    console::StringAssign(ctx(), t + offsetof(CatalogueTrack, fileName), name);
    // Done even when insert is false, so the pack knows the track although the catalogue's list
    // does not.
    core::CatalogueAppendTrack(ctx(), pack, t);
    if (insert) {
      EXPECT_TRUE(core::CatalogueInsertTrack(ctx(), catalogue(), t));
    }
    return t;
  }
  // A model hidden in `track` at `level` (0: none), or free to pick.
  uint32_t Model(uint32_t pack, int32_t id, uint32_t track, int32_t level, bool free_pick, bool insert = true) {
    uint32_t r = Block(sizeof(CatalogueModel));
    core::CatalogueModelDefaults(ctx(), r);
    CatalogueModel* m = memory().View<CatalogueModel>(r);
    m->pack = pack;
    m->id = id;
    m->unlockedFromStart = free_pick;
    // Without a track the level is ignored and the difficulty keeps its default of -1.
    if (track != 0) {
      m->hiddenTrack = track;
      m->difficulty = level;
      // Sets the way back from track to model, as the parser does. The level is used directly as
      // the slot number, so it must be 0, 1 or 2.
      memory().View<CatalogueTrack>(track)->hiddenModels[level] = r;
    }
    core::CatalogueAppendModel(ctx(), pack, r);
    if (insert) {
      EXPECT_TRUE(core::CatalogueInsertModel(ctx(), catalogue(), r));
    }
    return r;
  }
  // The lists hold record addresses. The id is read at the offset given for the record type, and
  // as a signed value, so a negative id comes back as it was set.
  std::vector<int32_t> Ids(uint32_t list_offset, uint32_t id_offset) {
    std::vector<int32_t> ids;
    for (uint32_t r : console::ListValues(memory(), catalogue() + list_offset)) {
      ids.push_back(memory().Read<int32_t>(r + id_offset));
    }
    return ids;
  }
  std::vector<int32_t> PackIds() { return Ids(offsetof(SongCatalogue, packs), offsetof(CataloguePack, id)); }
  std::vector<int32_t> TrackIds() { return Ids(offsetof(SongCatalogue, tracks), offsetof(CatalogueTrack, id)); }
  std::vector<int32_t> ModelIds() { return Ids(offsetof(SongCatalogue, models), offsetof(CatalogueModel, id)); }

  // A content package record as the enumeration writes it.
  uint32_t ContentRecord(uint32_t device, uint32_t type, const std::u16string& display, const std::string& file) {
    uint32_t r = Block(sizeof(console::ContentData));
    auto* d = memory().View<console::ContentData>(r);
    d->device_id = device;
    d->content_type = type;
    // Only the characters are copied: a name must fit its field, and it ends where the new block's
    // zero bytes begin.
    for (size_t i = 0; i < display.size(); ++i) d->display_name[i] = uint16_t(display[i]);
    for (size_t i = 0; i < file.size(); ++i) d->file_name[i] = file[i];
    return r;
  }
};

TEST_F(CatalogueTest, DefaultsOfTheRecords) {
  // The pack helper applies the defaults itself and then sets just id and isDlc, so the pack
  // fields checked below still show their defaults. The track and the model get theirs explicitly.
  uint32_t p = Pack(0, false), t = Block(sizeof(CatalogueTrack)), r = Block(sizeof(CatalogueModel));
  core::CatalogueTrackDefaults(ctx(), t);
  core::CatalogueModelDefaults(ctx(), r);
  const float k = image::Read(memory(), image::kCatalogueDefaultK);
  const float d = image::Read(memory(), image::kCatalogueDefaultD);
  const CataloguePack* pack = memory().View<CataloguePack>(p);
  EXPECT_EQ(pack->unlockFireworkUSize, k);
  EXPECT_EQ(pack->unlockThirdSize, k);
  EXPECT_EQ(pack->trackCount, 0);
  EXPECT_EQ(pack->contentRecord, 0u);
  EXPECT_EQ(console::StringRead(memory(), p + offsetof(CataloguePack, idsPackname)), "");
  const CatalogueTrack* track = memory().View<CatalogueTrack>(t);
  // -1 marks an id that has not been set; 0 would not do, since it is a valid id.
  EXPECT_EQ(track->id, -1);
  EXPECT_EQ(track->unlockIcons[2].third, k);
  EXPECT_EQ(track->hiddenModels[1].addr(), 0u);
  const CatalogueModel* model = memory().View<CatalogueModel>(r);
  EXPECT_EQ(model->id, -1);
  EXPECT_EQ(model->difficulty, -1);
  for (const auto& shape : model->shapes) {
    EXPECT_EQ(shape.count, 0u);
    EXPECT_EQ(shape.dFloats[3], d);
    EXPECT_EQ(shape.kFloats[2], k);
    EXPECT_EQ(shape.numbers, 0u);
  }
}

TEST_F(CatalogueTest, ListsKeepAscendingIdsAndRefuseATakenId) {
  for (int32_t id : {5, 2, 9}) Pack(id);
  // Made without inserting, because the helper expects the insertion to succeed and this one must
  // be refused: id 2 is in the list already.
  uint32_t again = Pack(2, false);
  EXPECT_FALSE(core::CatalogueInsertPack(ctx(), catalogue(), again));
  // Ids compare as unsigned: a negative id goes last.
  Pack(-3);
  // Read as unsigned, -3 is 4294967293, which places it after 9.
  EXPECT_EQ(PackIds(), (std::vector<int32_t>{2, 5, 9, -3}));
}

TEST_F(CatalogueTest, QueriesByPositionIdNameAndLevel) {
  // Id 4 is inserted before id 0, so the position queries below can only pass if the list goes by
  // id and not by insertion.
  uint32_t empty_pack = Pack(4);
  EXPECT_EQ(core::CatalogueModelScan(ctx(), catalogue()), 0u);
  EXPECT_EQ(core::CatalogueModelAtC(ctx(), catalogue(), 0), 0u);

  uint32_t base = Pack(0);
  uint32_t song_a = Track(base, 3, "SongA.xma");
  uint32_t song_b = Track(base, 1, "SongB.xma");
  // The model ids are 9, 5, 12, 7 and 20 in order of creation, and only 5 and 20 are free picks.
  // Counting free picks in id order, index 0 gives 5, index 1 passes over 7, 9 and 12 to give 20,
  // and index 2 gives 0.
  uint32_t hidden_easy = Model(base, 9, song_a, 0, false);
  uint32_t free_first = Model(base, 5, 0, 0, true);
  uint32_t unlinked = Model(base, 12, 0, 0, false);
  uint32_t hidden_hard = Model(base, 7, song_b, 2, false);
  uint32_t free_second = Model(base, 20, 0, 0, true);
  uint32_t c = catalogue();

  struct Case {
    const char* what;
    uint32_t got;
    uint32_t expected;
  };
  // The queries run while the table is built, and 0 is the answer for nothing found. Positions
  // below 0 or at the count give 0 as well. The two tracks show both orders: song_b with id 1
  // comes first in the catalogue, song_a comes first in the pack.
  const Case cases[] = {
      {"pack 0 has the smallest id", core::CataloguePackAt(ctx(), c, 0), base},
      {"pack 1", core::CataloguePackAt(ctx(), c, 1), empty_pack},
      {"pack at the count", core::CataloguePackAt(ctx(), c, 2), 0},
      {"pack -1", core::CataloguePackAt(ctx(), c, -1), 0},
      {"track 0 by id order", core::CatalogueTrackAt(ctx(), c, 0), song_b},
      {"track past the end", core::CatalogueTrackAt(ctx(), c, 2), 0},
      {"model by id, not position", core::CatalogueModelAt(ctx(), c, 1), 0},
      {"model id 9", core::CatalogueModelAt(ctx(), c, 9), hidden_easy},
      {"pack by id", core::CataloguePackById(ctx(), c, 4), empty_pack},
      {"pack by missing id", core::CataloguePackById(ctx(), c, 8), 0},
      {"track by name", core::CatalogueFindTrack(ctx(), c, GuestString("SongA.xma")), song_a},
      {"track name in another case", core::CatalogueFindTrack(ctx(), c, GuestString("songa.xma")), 0},
      {"track name prefix", core::CatalogueFindTrack(ctx(), c, GuestString("SongA")), 0},
      {"model of a track name and level", core::CatalogueFindModel(ctx(), c, GuestString("SongB.xma"), 2), hidden_hard},
      {"model of a track name at another level", core::CatalogueFindModel(ctx(), c, GuestString("SongB.xma"), 0), 0},
      {"model of a track id and level", core::CatalogueModelAtB(ctx(), c, 3, 0), hidden_easy},
      {"model of a track id at another level", core::CatalogueModelAtB(ctx(), c, 3, 1), 0},
      {"first free pick", core::CatalogueModelAtC(ctx(), c, 0), free_first},
      {"second free pick", core::CatalogueModelAtC(ctx(), c, 1), free_second},
      {"no third free pick", core::CatalogueModelAtC(ctx(), c, 2), 0},
      {"free picks counted", core::CatalogueModelScan(ctx(), c), 2},
      {"pack track 0 in file order", core::PackTrackAt(ctx(), base, 0), song_a},
      {"pack track 1", core::PackTrackAt(ctx(), base, 1), song_b},
      {"pack track past its count", core::PackTrackAt(ctx(), base, 2), 0},
      {"pack track -1", core::PackTrackAt(ctx(), base, -1), 0},
      {"pack without tracks", core::PackTrackAt(ctx(), empty_pack, 0), 0},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.what;
  // An unlinked model is found by neither track query.
  EXPECT_EQ(memory().View<CatalogueModel>(unlinked)->hiddenTrack.addr(), 0u);
  // These counts come from appending to the pack, so the free and the unlinked models are among
  // the five.
  EXPECT_EQ(memory().View<CataloguePack>(base)->trackCount, 2);
  EXPECT_EQ(memory().View<CataloguePack>(base)->modelCount, 5);
}

TEST_F(CatalogueTest, RemovingAPackTakesExactlyItsOwnRecords) {
  // Allocated before the live blocks are counted, because no pack owns this string: taken later,
  // it would still be there at the end and the counts would differ.
  uint32_t icon_path = GuestString("game:\\icons.tga");
  uint64_t live = memory().heap().live_blocks();
  uint32_t base = Pack(0);
  uint32_t base_track = Track(base, 7, "Base.xma");
  uint32_t base_model = Model(base, 4, base_track, 1, false);
  uint32_t dlc = Pack(2);
  WriteGameTexture("icons.tga");  // its icon sheet goes with it
  // Gives the content pack a texture to own, so that the final count also covers the release of
  // the icon sheet.
  ASSERT_EQ(console::TexLoadFromFile(ctx(), 0, icon_path, dlc + offsetof(CataloguePack, unlockIconSheet)), 0u);
  uint32_t dlc_track = Track(dlc, 8, "Dlc.xma");
  Model(dlc, 6, dlc_track, 0, false);
  // A record of the other pack with an id the base pack uses too.
  uint32_t twin_track = Track(dlc, 7, "Twin.xma", false);
  uint32_t twin_model = Model(dlc, 4, 0, 0, true, false);
  // Pushed straight onto the lists, since the ordered insert would refuse ids 7 and 4 as taken.
  // Removal therefore has to go by the pack a record belongs to; going by id, it would take the
  // base pack's records too.
  console::ListPushBack(ctx(), catalogue() + offsetof(SongCatalogue, tracks), twin_track);
  console::ListPushBack(ctx(), catalogue() + offsetof(SongCatalogue, models), twin_model);

  // An unknown id must leave the lists alone, including the second 7 that now stands out of order
  // at the end.
  core::RemoveCataloguePack(ctx(), catalogue(), 5);  // no such pack
  EXPECT_EQ(PackIds(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(TrackIds(), (std::vector<int32_t>{7, 8, 7}));

  core::RemoveCataloguePack(ctx(), catalogue(), 2);
  EXPECT_EQ(PackIds(), std::vector<int32_t>{0});
  // Compared by address, because the track that should stay and its twin both have id 7 and the
  // ids could not tell them apart.
  EXPECT_EQ(console::ListValues(memory(), catalogue() + offsetof(SongCatalogue, tracks)),
            std::vector<uint32_t>{base_track});
  EXPECT_EQ(console::ListValues(memory(), catalogue() + offsetof(SongCatalogue, models)),
            std::vector<uint32_t>{base_model});
  // The base track's string and its link to the model must still be intact after the other pack's
  // records are freed.
  EXPECT_EQ(console::StringRead(memory(), base_track + offsetof(CatalogueTrack, fileName)), "Base.xma");
  EXPECT_EQ(memory().View<CatalogueTrack>(base_track)->hiddenModels[1].addr(), base_model);

  core::RemoveCataloguePack(ctx(), catalogue(), 0);
  EXPECT_TRUE(PackIds().empty());
  EXPECT_TRUE(TrackIds().empty());
  EXPECT_TRUE(ModelIds().empty());
  EXPECT_EQ(memory().heap().live_blocks(), live);  // records, strings and list nodes all freed
}

TEST_F(CatalogueTest, AMountedContentPackIsClosedBeforeItIsFreed) {
  zt::testing::TempDir folder;
  for (bool mounted : {true, false}) {
    SCOPED_TRACE(mounted);
    ASSERT_TRUE(console::platform().vfs().Mount("dlc3", folder.path()));
    uint32_t pack = Pack(3);
    // The pack names its mount here, but the name alone does not close it: with the mounted flag
    // off, the removal leaves the mount in place.
    console::StringAssign(ctx(), pack + offsetof(CataloguePack, contentRoot), "dlc3");
    memory().View<CataloguePack>(pack)->mounted = mounted;
    core::RemoveCataloguePack(ctx(), catalogue(), 3);
    EXPECT_EQ(console::platform().vfs().IsMounted("dlc3"), !mounted);
    // In the second round the removal leaves the mount standing, so it is taken down here and does
    // not outlast the temporary folder behind it.
    console::platform().vfs().Unmount("dlc3");
  }
}

TEST_F(CatalogueTest, DlcPacksAreRemovedWhenTheirPackageIsMissing) {
  uint32_t base = Pack(0);
  // With only the game's own pack present, removing the content packs must take nothing.
  core::RemoveDlcPacks(ctx(), catalogue());
  EXPECT_EQ(PackIds(), std::vector<int32_t>{0});
  (void)base;

  // Stands for an array of one installed package; the count passed with it tells how many records
  // are looked at.
  const uint32_t installed = ContentRecord(1, 2, u"Pack One", "pack_one");
  struct Case {
    const char* what;
    uint32_t device, type;
    std::u16string display;
    std::string file;
    bool kept;
  };
  // Each row after the first differs from the installed package in a single field, so each of the
  // four fields has to take part in the comparison.
  const Case cases[] = {
      {"the same package", 1, 2, u"Pack One", "pack_one", true},
      {"another device", 3, 2, u"Pack One", "pack_one", false},
      {"another type", 1, 1, u"Pack One", "pack_one", false},
      {"another display name", 1, 2, u"Pack Two", "pack_one", false},
      {"another file name", 1, 2, u"Pack One", "pack_two", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t pack = Pack(4);
    uint32_t record = ContentRecord(c.device, c.type, c.display, c.file);
    memory().View<CataloguePack>(pack)->contentRecord = record;
    core::RemoveMissingDlcPacks(ctx(), catalogue(), installed, 1);
    // Two packs are the game's own and the one with id 4; one means that id 4 was removed.
    EXPECT_EQ(PackIds().size(), c.kept ? 2u : 1u);
    if (c.kept) {
      // A count of 0 means that no package is installed, so even the matching pack goes. It also
      // frees id 4, which the next row needs for its own pack.
      core::RemoveMissingDlcPacks(ctx(), catalogue(), installed, 0);  // no package at all
      EXPECT_EQ(PackIds(), std::vector<int32_t>{0});
    }
  }
  // A content pack without a record matches nothing.
  Pack(5);
  // Pack 5 keeps the default content record of 0, so there is nothing to compare and it goes even
  // though a package is installed.
  core::RemoveMissingDlcPacks(ctx(), catalogue(), installed, 1);
  EXPECT_EQ(PackIds(), std::vector<int32_t>{0});
  // The game's own pack stays whatever the array holds.
  core::RemoveMissingDlcPacks(ctx(), catalogue(), installed, 0);
  EXPECT_EQ(PackIds(), std::vector<int32_t>{0});
}

}  // namespace
}  // namespace zt::guest::testing

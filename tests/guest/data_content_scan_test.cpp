// The content package scan over a content source of the test's own: how
// many packages are read, what a pack keeps of its package, rescans, and
// mounting at play time.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/crt/platform_list.h"
#include "console/crt/platform_string.h"
#include "console/platform.h"
#include "console/sys/content.h"
#include "console/sys/vfs.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/catalogue_file.h"
#include "game/guest/core/content_scan.h"
#include "runtime/rex/kernel/critical_section.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using core::CataloguePack;
using core::SongCatalogue;

// A package store held in memory. The fixture changes its list between scans while the platform
// asks it through List, so both hold the same object by shared pointer.
class TestContent : public console::ContentSource {
 public:
  std::vector<console::ContentPackage> List(uint32_t, uint32_t type) const override {
    std::lock_guard lock(mutex_);
    std::vector<console::ContentPackage> out;
    for (const auto& p : packages) {
      // Matching packages go out as copies, so the caller can go on using them after the lock is
      // released and the list has changed.
      if (p.content_type == type) out.push_back(p);
    }
    return out;
  }
  // Mutable because List is const and must still lock.
  mutable std::mutex mutex_;
  std::vector<console::ContentPackage> packages;
};

// Scans draw on two places: LoadBase puts the pack with id 0 in the game folder, and AddPackage
// puts packages in `store`. Debug prints are collected, so a test can count what a scan reported
// as well as look at the catalogue it left.
class ContentScanTest : public DataTest {
 protected:
  ContentScanTest() : content(std::make_shared<TestContent>()) {
    console::platform().set_content_source(content);
    // The printed text's address arrives in r3. It is copied to a host string at once, so later
    // changes to guest memory do not matter.
    Record(image::kGameDebugPrint, [this](rex::PPCContext& c) { messages.push_back(Text(uint32_t(c.r[3]))); });
    WriteGameFile("Strings\\English.txt", StringsFile("BASE=base"));
  }
  // A strings file of one line.
  static std::string StringsFile(std::string_view line) {
    // The byte order mark of little-endian UTF-16. Each character then takes two bytes, the second
    // zero, so "B" becomes 42 00; this holds for ASCII text only.
    std::string bytes = "\xFF\xFE";
    // The braces append exactly two bytes. Appended as a C string, the zero byte would be lost.
    for (char c : std::string(line) + "\r\n") bytes += {c, '\0'};
    return bytes;
  }

  // A package holding one pack of `pack_id` with one track of `track_id`.
  void AddPackage(const std::string& name, int32_t pack_id, int32_t track_id) {
    // The package name is also the name of its music file, so CatalogueFindTrack with "first.xma"
    // tells whether the package "first" is in the catalogue.
    std::filesystem::path folder = store.path() / name;
    zt::testing::WriteFile(folder / "contents.txt", PackSection(pack_id) + TrackSection("Track_1", track_id, name + ".xma"));
    zt::testing::WriteFile(folder / "Unlock_firework_Icons.tga", TextureFileBytes(".tga"));
    zt::testing::WriteFile(folder / (name + ".xma"), "music");
    zt::testing::WriteFile(folder / ("Strings_English_" + std::to_string(pack_id) + ".ini"), StringsFile("PACK=pack"));
    // The content type keeps its default here, and List filters on it. The package is listed only
    // after its files are written, so a scan cannot find it half made.
    console::ContentPackage package;
    package.display_name = std::u16string(name.begin(), name.end());
    package.file_name = name;
    package.folder = folder;
    std::lock_guard lock(content->mutex_);
    content->packages.push_back(package);
  }
  // Takes the package off the list only. Its folder stays on disk, so a later failure to open it
  // comes from the store's answer and not from missing files.
  void RemovePackage(const std::string& name) {
    std::lock_guard lock(content->mutex_);
    std::erase_if(content->packages, [&](const auto& p) { return p.file_name == name; });
  }
  // Gives the catalogue the game's own pack, id 0, and has to run before Scan where a test expects
  // that pack. A failed ASSERT here leaves only this helper; the test itself goes on.
  void LoadBase() {
    WriteGameFile("Content\\contents.txt", PackSection(0));
    WriteGameTexture("Content\\Unlock_firework_Icons.tga");
    ASSERT_NE(core::ParseCatalogueFile(ctx(), catalogue(), GuestString("game:\\Content\\")), 0u);
  }
  // Walks the list in guest memory afresh on each call and keeps its order, so it can also be
  // called from a hook while a scan is running.
  std::vector<int32_t> PackIds() {
    std::vector<int32_t> ids;
    for (uint32_t p : console::ListValues(memory(), catalogue() + offsetof(SongCatalogue, packs))) {
      ids.push_back(memory().View<CataloguePack>(p)->id);
    }
    return ids;
  }
  // Counts whole-text matches with the message stored in the image. A print with anything added to
  // that text does not count.
  size_t Messages(const image::String& text) {
    std::string wanted = image::Read(memory(), text);
    return size_t(std::count(messages.begin(), messages.end(), wanted));
  }
  // Clears the messages first, so the counts are those of the latest scan alone.
  void Scan() {
    messages.clear();
    core::ScanContentPackages(ctx(), catalogue());
  }

  zt::testing::TempDir store;
  std::shared_ptr<TestContent> content;
  std::vector<std::string> messages;
};

// An empty store is a normal case: the scan reports it once and leaves pack 0 in place.
TEST_F(ContentScanTest, NoPackageLeavesTheGamesOwnPack) {
  LoadBase();
  Scan();
  EXPECT_EQ(PackIds(), std::vector<int32_t>{0});
  EXPECT_EQ(Messages(image::kDbgScanNoPackages), 1u);
}

TEST_F(ContentScanTest, APackKeepsItsPackageRecordAndRootsAndNothingStaysOpen) {
  LoadBase();
  // The address is taken before the scan, so the later comparison shows that the record itself was
  // kept and not replaced by an equal one.
  uint32_t base = core::CataloguePackAt(ctx(), catalogue(), 0);
  AddPackage("pack_three", 3, 20);
  Scan();
  // An ASSERT, because the lines below follow the record at index 1.
  ASSERT_EQ(PackIds(), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(core::CataloguePackAt(ctx(), catalogue(), 0), base);  // the game's own pack is the same record
  uint32_t pack = core::CataloguePackAt(ctx(), catalogue(), 1);
  const CataloguePack* p = memory().View<CataloguePack>(pack);
  EXPECT_EQ(p->isDlc, 1);
  EXPECT_EQ(p->mounted, 0);
  EXPECT_EQ(p->rootKind, int32_t(console::kContentDeviceType));
  ASSERT_NE(p->contentRecord, 0u);
  const auto* record = memory().View<console::ContentData>(p->contentRecord);
  EXPECT_EQ(std::string(record->file_name), "pack_three");
  EXPECT_EQ(record->content_type, 2u);
  // Both names are built from the pack id: id 3 gives the root "dlc3" and the path "dlc3:\".
  EXPECT_EQ(console::StringRead(memory(), pack + offsetof(CataloguePack, contentRoot)), "dlc3");
  EXPECT_EQ(console::StringRead(memory(), pack + offsetof(CataloguePack, rootPath)), "dlc3:\\");
  EXPECT_NE(core::CatalogueFindTrack(ctx(), catalogue(), GuestString("pack_three.xma")), 0u);
  // The scan reads a package under a shared scan root, not under the pack's own. Neither may stay
  // mounted when it ends.
  EXPECT_FALSE(console::platform().vfs().IsMounted(image::Read(memory(), image::kScanRootName)));
  EXPECT_FALSE(console::platform().vfs().IsMounted("dlc3"));

  // Played: mounted under its own root, its files reachable; closed again.
  ASSERT_TRUE(core::MountPackContent(ctx(), pack));
  EXPECT_EQ(memory().View<CataloguePack>(pack)->mounted, 1);
  EXPECT_TRUE(console::platform().vfs().Resolve("dlc3:\\pack_three.xma").has_value());
  EXPECT_TRUE(core::CloseContentPackage(ctx(), pack));
  EXPECT_EQ(memory().View<CataloguePack>(pack)->mounted, 0);
  EXPECT_FALSE(console::platform().vfs().IsMounted("dlc3"));
  EXPECT_TRUE(core::CloseContentPackage(ctx(), base));  // nothing to close
  EXPECT_TRUE(core::MountPackContent(ctx(), base));     // no record: nothing to open

  // A package gone from the store cannot be opened.
  RemovePackage("pack_three");
  // The pack still has its content record from the scan, but the store no longer lists the
  // package, so the mount fails and `mounted` stays 0.
  EXPECT_FALSE(core::MountPackContent(ctx(), pack));
  EXPECT_EQ(memory().View<CataloguePack>(pack)->mounted, 0);
}

// Runs at the limit and one above it. Both rounds must close 15 packages; in the second the
// sixteenth, pack_15, is not read.
TEST_F(ContentScanTest, OneEnumerationReadsAtMostFifteenPackages) {
  LoadBase();
  for (int n : {15, 16}) {
    SCOPED_TRACE(n);
    // Adds only what is missing: 15 packages in the first round and one more in the second.
    while (int(content->packages.size()) < n) {
      int i = int(content->packages.size());
      // The pack ids repeat from 1 to 5: packages 0, 5 and 10 all have id 1. So 15 packages are
      // read but only five packs join pack 0.
      AddPackage("pack_" + std::to_string(i), 1 + i % 5, i);
    }
    Scan();
    EXPECT_EQ(Messages(image::kDbgScanClosed), 15u);
    EXPECT_EQ(PackIds(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));  // a taken pack id adds nothing
  }
}

TEST_F(ContentScanTest, ARescanDropsThePackOfARemovedPackage) {
  LoadBase();
  AddPackage("first", 1, 10);
  AddPackage("second", 2, 11);
  Scan();
  ASSERT_EQ(PackIds(), (std::vector<int32_t>{0, 1, 2}));
  // Counted with both packs loaded, as the mark that the count after the removal must stay below.
  uint64_t live = memory().heap().live_blocks();
  RemovePackage("first");
  Scan();
  EXPECT_EQ(PackIds(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(core::CatalogueFindTrack(ctx(), catalogue(), GuestString("first.xma")), 0u);
  EXPECT_NE(core::CatalogueFindTrack(ctx(), catalogue(), GuestString("second.xma")), 0u);
  EXPECT_LT(memory().heap().live_blocks(), live);  // the first pack's records are freed
  Scan();  // the same packages again: the same catalogue, nothing left behind
  EXPECT_EQ(PackIds(), (std::vector<int32_t>{0, 2}));
}

// The main thread reads the catalogue while a rescan runs: until the scan
// is done it keeps the earlier packs, their records untouched.
TEST_F(ContentScanTest, WhileARescanReadsThePackagesTheCatalogueStaysWhole) {
  LoadBase();
  AddPackage("first", 1, 10);
  Scan();
  // This address is kept across the rescan. The hook reads through it, so a record freed or
  // overwritten too early would show up in `track_ids`.
  uint32_t track = core::CatalogueFindTrack(ctx(), catalogue(), GuestString("first.xma"));
  ASSERT_NE(track, 0u);
  std::vector<std::vector<int32_t>> seen;
  std::vector<int32_t> track_ids;
  // Each content pack read loads its strings: a point in the middle of the scan.
  Record(image::kLoadStringsFileForCatalogueEntry, [&](rex::PPCContext&) {
    seen.push_back(PackIds());
    track_ids.push_back(memory().View<core::CatalogueTrack>(track)->id);
  });
  AddPackage("second", 2, 11);
  Scan();
  // Two packages are read, so the hook runs twice. At the second call "first" has already been
  // read again, yet the catalogue still shows only the earlier packs 0 and 1; pack 2 appears once
  // the scan is done.
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{0, 1}, {0, 1}}));
  EXPECT_EQ(track_ids, (std::vector<int32_t>{10, 10}));
  EXPECT_EQ(PackIds(), (std::vector<int32_t>{0, 1, 2}));
}

// Clearing and loading must happen under one lock, or another thread could look up a string while
// the pool is empty. The hooks note the lock's state at the moment of each call.
TEST_F(ContentScanTest, TheStringsAreReloadedUnderTheStringPoolLock) {
  uint32_t lock = image::Read(image::kStringPoolLock);
  std::vector<std::string> order;
  // A critical section that nobody holds has a lock count of -1.
  auto held = [&] { return memory().View<rex::kernel::XRtlCriticalSection>(lock)->lock_count != -1; };
  Record(image::kStringPoolClearEntry, [&](rex::PPCContext&) { order.push_back(held() ? "clear, held" : "clear"); });
  Record(image::kLoadStringsFileEntry, [&](rex::PPCContext& c) {
    order.push_back(held() ? "load, held" : "load");
    EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kStringPool));
  });
  // The hooks are already in place here, so the expected order also shows that loading the base
  // pack does not touch the string pool.
  LoadBase();
  Scan();
  EXPECT_EQ(order, (std::vector<std::string>{"clear, held", "load, held"}));
  EXPECT_FALSE(held());
}

// A player's package without a readable catalogue is left out like one
// that cannot be opened; the packs after it are read, and nothing is fatal.
TEST_F(ContentScanTest, APackageWithoutAReadableCatalogueIsLeftOut) {
  LoadBase();
  AddPackage("no_list", 1, 10);
  std::filesystem::remove(store.path() / "no_list" / "contents.txt");
  AddPackage("list_is_a_folder", 2, 11);
  // The file is replaced by a folder of the same name: the path exists but cannot be read as a
  // file, so a check for existence alone would not catch this case.
  std::filesystem::remove(store.path() / "list_is_a_folder" / "contents.txt");
  std::filesystem::create_directories(store.path() / "list_is_a_folder" / "contents.txt");
  AddPackage("good", 3, 12);
  Scan();
  EXPECT_EQ(PackIds(), (std::vector<int32_t>{0, 3}));
  // Both bad packages are reported as failed opens, and only the good one is reported as closed.
  // The scan root must be free again after the failures too.
  EXPECT_EQ(Messages(image::kDbgScanOpenFailed), 2u);
  EXPECT_EQ(Messages(image::kDbgScanClosed), 1u);
  EXPECT_FALSE(console::platform().vfs().IsMounted(image::Read(memory(), image::kScanRootName)));
}

// Calls the job's entry directly on the test's thread. It is given no catalogue and has to find
// the song catalogue itself; 1 is its result when done.
TEST_F(ContentScanTest, TheRescanJobScansTheSongCatalogue) {
  LoadBase();
  AddPackage("job", 4, 30);
  EXPECT_EQ(core::RescanContentThread(ctx(), 0), 1u);
  EXPECT_EQ(PackIds(), (std::vector<int32_t>{0, 4}));
}

}  // namespace
}  // namespace zt::guest::testing

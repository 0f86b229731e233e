/*
 * Writes console packages with a test writer, installs them into a store under a temporary folder,
 * and compares the resulting folder tree, file bytes and return codes with what is expected. The
 * fixture keeps input packages under "in" and the store under "user", so each side can be listed
 * on its own for leftovers. Installing goes by the running title, which the store gets from a
 * callback, while looking up, listing and deleting go by content records. The last two tests need
 * no fixture: one reaches the store through a runtime's kernel state, the other checks the byte
 * layout of a record.
 */
#include "runtime/rex/system/xam/content_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/rex/runtime.h"
#include "runtime/rex/system/kernel_state.h"
#include "tests/support/test_support.h"
#include "tools/console_package_writer.h"

namespace rex::system::xam {
namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::TempDir;
using zt::testing::WriteFile;
using zt::tools::BlockLayout;
using zt::tools::ConsolePackageWriter;
using zt::tools::PackageHeaderSpec;
using zt::tools::PackageTableEntry;

// The folder paths in these tests spell this value out as "5A540001", so the two must change
// together.
constexpr uint32_t kTitle = 0x5A540001;

// The defaults describe a package that installs: content type 2 for the running title. A test
// overrides just the field it is about.
PackageHeaderSpec Header(const char* magic = "LIVE", uint32_t title = kTitle, uint32_t type = 2) {
  PackageHeaderSpec h;
  h.magic = magic;
  h.content_type = type;
  h.title_id = title;
  h.display_name = "Pack";
  return h;
}

// Lists everything below `root` as sorted relative paths with forward slashes, folders ending in
// "/", so an empty folder shows up too. A missing root gives the same empty list as an empty one,
// which lets a test check for leftovers whether or not the store created the folder.
std::vector<std::string> Files(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out.push_back(e.path().lexically_relative(root).generic_string() + (e.is_directory() ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

class ContentManagerTest : public ::testing::Test {
 protected:
  // Spells out the store's layout by hand instead of asking the store: sixteen zeros, the title in
  // hex, the content type in hex, then the package's file name.
  fs::path pack_folder(const std::string& name) const {
    return dir_ / "user" / "0000000000000000" / "5A540001" / "00000002" / name;
  }
  // The file name given here matters: the store names the installed pack after the package file,
  // not after the display name in its header.
  fs::path Write(ConsolePackageWriter& w, const std::string& name) {
    fs::path p = dir_ / "in" / name;
    fs::create_directories(p.parent_path());
    EXPECT_TRUE(w.Write(p));
    return p;
  }
  fs::path SimplePackage(const std::string& name, PackageHeaderSpec header = Header()) {
    ConsolePackageWriter w(header);
    w.AddFile("contents.txt", "[Pack]\r\n");
    return Write(w, name);
  }

  TempDir dir_;
  uint32_t title_ = kTitle;
  // Declared after `dir_` and `title_` because members are initialised in that order and this one
  // uses the folder at once. The callback reads `title_` when it is called, so a test can change
  // the running title after the store exists.
  ContentManager store_{dir_ / "user", [this] { return title_; }};
};

TEST_F(ContentManagerTest, InstallUnpacksEveryEntryIntoThePacksFolder) {
  ConsolePackageWriter w(Header("PIRS", 0x5A540002));  // a prototype title: installed for the running one
  // 9000 bytes is 2 * 4096 + 808, so the file spans three blocks and ends partway through the
  // last; unpacking must follow the chain and cut the tail to size.
  std::vector<uint8_t> big(9000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  w.AddFile("contents.txt", "[Pack]\r\n");
  w.AddFile("Music/a.xma", big, BlockLayout::kChained);
  w.AddFolder("Empty");
  const fs::path package = Write(w, "DLC_One");

  std::string error;
  ASSERT_EQ(store_.InstallContent(package, &error), kContentOk) << error;
  const fs::path folder = pack_folder("DLC_One");
  EXPECT_EQ(Files(folder), (std::vector<std::string>{"Empty/", "Music/", "Music/a.xma", "contents.txt"}));
  EXPECT_EQ(ReadFile(folder / "Music" / "a.xma"), std::string(big.begin(), big.end()));
  // Nothing but the pack in the store: no staging folder is left.
  EXPECT_EQ(Files(dir_ / "user" / "0000000000000000" / "5A540001"),
            (std::vector<std::string>{"00000002/", "00000002/DLC_One/", "00000002/DLC_One/Empty/",
                                      "00000002/DLC_One/Music/", "00000002/DLC_One/Music/a.xma",
                                      "00000002/DLC_One/contents.txt"}));

  const XCONTENT_AGGREGATE_DATA record = MakeContentRecord(1, 2, kTitle, "DLC_One");
  EXPECT_TRUE(store_.ContentExists(0, record));
  EXPECT_EQ(store_.ContentFolder(record), folder);
  // Each of these records differs from the installed one in a single field: title, content type,
  // device, then the case of the name.
  EXPECT_FALSE(store_.ContentExists(0, MakeContentRecord(1, 2, 0x5A540002, "DLC_One")));
  EXPECT_FALSE(store_.ContentExists(0, MakeContentRecord(1, 1, kTitle, "DLC_One")));
  EXPECT_FALSE(store_.ContentExists(0, MakeContentRecord(2, 2, kTitle, "DLC_One")));
  EXPECT_FALSE(store_.ContentExists(0, MakeContentRecord(1, 2, kTitle, "dlc_one")));
  // A name in another case names no pack, not even where the folder would
  // find it: deleting it leaves the pack.
  EXPECT_EQ(store_.DeleteContent(0, MakeContentRecord(1, 2, kTitle, "DLC_ONE")), kContentNotFound);
  EXPECT_TRUE(store_.ContentExists(0, record));
}

TEST_F(ContentManagerTest, RefusedPackagesLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::string name;
    std::function<void(ConsolePackageWriter&)> fill;
    PackageHeaderSpec header;
    uint32_t code;
  };
  auto plain = [](ConsolePackageWriter& w) { w.AddFile("contents.txt", "x"); };
  // Builds a filler that adds one good file and then a raw table entry with the given name. The
  // good file comes first, so a refusal must also leave no trace of an entry that was fine.
  auto entry = [](const char* name) {
    return [name](ConsolePackageWriter& w) {
      w.AddFile("contents.txt", "x");
      w.AddEntry(PackageTableEntry{.name = name, .blocks_allocated = 1, .start_block = 0, .size = 1});
    };
  };
  // The 43-byte name is one past the longest accepted, as the next test installs one of 42.
  std::vector<Case> cases = {
      {"a console-signed package", "signed", plain, Header("CON "), kContentCorrupt},
      {"a 43-byte name", std::string(43, 'n'), plain, Header(), kContentInvalidName},
      {"an entry named ..", "dotdot", entry(".."), Header(), kContentCorrupt},
      {"an entry with a backslash", "backslash", entry("..\\evil"), Header(), kContentCorrupt},
      {"an entry with a drive", "drive", entry("C:evil"), Header(), kContentCorrupt},
      {"a device name", "device", entry("NUL.txt"), Header(), kContentCorrupt},
      {"entries sharing blocks, more data than the package holds", "bomb",
       [](ConsolePackageWriter& w) {
         w.AddFile("contents.txt", std::string(8192, 'x'));
         // 64 entries of 8192 bytes all start at block 0, claiming 524288 bytes from a package
         // that stores 8192.
         for (int i = 0; i < 64; ++i) {
           w.AddEntry(PackageTableEntry{.name = "copy" + std::to_string(i), .contiguous = true,
                                        .blocks_allocated = 2, .start_block = 0, .size = 8192});
         }
       },
       Header(), kContentCorrupt},
      {"a file where a folder must go", "clash",
       [](ConsolePackageWriter& w) {
         // Both names are valid, so the conflict is with the file system: "a" cannot be a file and
         // also the folder that holds "b".
         w.AddFile("a", "file");
         w.AddFile("a/b", "under the file");
       },
       Header(), kContentWriteFault},
  };
  // Where a backslash separates folders (Windows) no file name holds one.
  if (!fs::path("a\\b").has_parent_path()) {
    cases.push_back({"a name with a backslash", "a\\b", plain, Header(), kContentInvalidName});
  }
  for (const Case& c : cases) {
    ConsolePackageWriter w(c.header);
    c.fill(w);
    const fs::path package = Write(w, c.name);
    std::string error;
    EXPECT_EQ(store_.InstallContent(package, &error), c.code) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(Files(dir_ / "user" / "0000000000000000" / "5A540001"), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(Files(dir_ / "in"), std::vector<std::string>{c.name}) << c.what;  // nothing beside the package
    // Removed so that the next case finds only its own package in "in".
    fs::remove(package);
  }
  EXPECT_EQ(store_.InstallContent(dir_ / "in" / "missing", nullptr), kContentNotFound);
  // Title 0 counts as no running title, and even a good package is then refused.
  title_ = 0;
  EXPECT_EQ(store_.InstallContent(SimplePackage("no_title"), nullptr), kContentNoTitle);
}

TEST_F(ContentManagerTest, InstallKeepsAnInstalledPackOfTheSameName) {
  const fs::path package = SimplePackage(std::string(42, 'p'));
  ASSERT_EQ(store_.InstallContent(package), kContentOk);
  const fs::path folder = pack_folder(std::string(42, 'p'));
  // Changes the installed copy, so a second install that overwrote it would show in the file's
  // content.
  WriteFile(folder / "contents.txt", "repaired");
  EXPECT_EQ(store_.InstallContent(package), kContentAlreadyExists);
  EXPECT_EQ(ReadFile(folder / "contents.txt"), "repaired");
}

TEST_F(ContentManagerTest, ListIsSortedAndStableAndDeleteRemovesOnePack) {
  // Where the folder takes names that differ only in case as one (Windows),
  // the second of them is refused as installed already.
  const bool apart = zt::testing::FolderTellsCaseApart(dir_.path());
  ASSERT_EQ(store_.InstallContent(SimplePackage("b_pack")), 0u);
  ASSERT_EQ(store_.InstallContent(SimplePackage("B_pack")), apart ? 0u : kContentAlreadyExists);
  ASSERT_EQ(store_.InstallContent(SimplePackage("a_pack")), 0u);
  // Names sort by byte value, capitals first: 'B' is 0x42 and 'a' is 0x61. In both forms "b_pack"
  // comes last, which the deletion below relies on.
  const std::vector<std::string> listed =
      apart ? std::vector<std::string>{"B_pack", "a_pack", "b_pack"} : std::vector<std::string>{"a_pack", "b_pack"};
  ASSERT_EQ(store_.InstallContent(SimplePackage("other_type", Header("LIVE", kTitle, 1))), 0u);
  // Not packs: a file, a link, a name too long for a record.
  const fs::path type_folder = pack_folder("").parent_path();
  WriteFile(type_folder / "stray.txt", "x");
  std::error_code no_links;  // where links can be made
  // The error code keeps a system that forbids links from throwing; the test then runs on without
  // the link.
  fs::create_directory_symlink(pack_folder("a_pack"), type_folder / "link", no_links);
  fs::create_directories(type_folder / std::string(43, 'x'));

  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& r : store_.ListContent(1, 0, 2, kTitle)) {
      std::u16string display = ContentDisplayName(r);
      // The listed display name matches the file name, although the package header says "Pack".
      EXPECT_EQ(std::string(display.begin(), display.end()), ContentFileName(r));
      EXPECT_EQ(uint32_t(r.device_id), 1u);
      EXPECT_EQ(uint32_t(r.content_type), 2u);
      EXPECT_EQ(uint32_t(r.title_id), kTitle);
      out.push_back(ContentFileName(r));
    }
    return out;
  };
  EXPECT_EQ(names(), listed);
  EXPECT_EQ(names(), listed);
  // Device 0 finds the same packs as device 1, while device 2 finds none.
  EXPECT_EQ(store_.ListContent(0, 0, 2, kTitle).size(), listed.size());
  EXPECT_TRUE(store_.ListContent(2, 0, 2, kTitle).empty());
  EXPECT_TRUE(store_.ListContent(1, 0, 2, 0x5A540002).empty());
  ASSERT_EQ(store_.ListContent(1, 0, 1, kTitle).size(), 1u);

  const XCONTENT_AGGREGATE_DATA b = store_.ListContent(1, 0, 2, kTitle).back();
  EXPECT_EQ(store_.DeleteContent(0, b), kContentOk);
  EXPECT_FALSE(fs::exists(pack_folder("b_pack")));
  EXPECT_EQ(store_.DeleteContent(0, b), kContentNotFound);
  EXPECT_EQ(names(), std::vector<std::string>(listed.begin(), listed.end() - 1));
  EXPECT_FALSE(fs::exists(type_folder.parent_path() / "00000002.old"));

  uint64_t total = 0, free = 0;
  EXPECT_TRUE(store_.DeviceSpace(&total, &free));
  EXPECT_GT(total, 0u);
}

TEST(ContentManager, TheRuntimesKernelStateHoldsTheStoreOverItsUserDataFolder) {
  // Without a user data folder the kernel state has no store, so callers must expect null.
  EXPECT_EQ(Runtime(PathConfig{}).kernel_state().content_manager(), nullptr);
  TempDir dir;
  PathConfig paths;
  paths.user_data_root = dir / "user";
  Runtime runtime(paths);
  ContentManager* store = runtime.kernel_state().content_manager();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->root(), dir / "user");
  EXPECT_EQ(store->InstallContent(dir / "none"), kContentNoTitle);  // installs for the running title
  // Setting the title after the store was made is enough to change the answer. The earlier result
  // also shows the order of checks: the title is tested before the package is looked for.
  runtime.kernel_state().set_title_id(kTitle);
  EXPECT_EQ(store->InstallContent(dir / "none"), kContentNotFound);
}

TEST(ContentRecord, FieldsAndNames) {
  const XCONTENT_AGGREGATE_DATA r = MakeContentRecord(1, 2, 0x12345678, std::string(50, 'z'));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
  // Fields are stored big-endian whatever the host: device 1 is 0, 0, 0, 1 in the first four bytes
  // and type 2 follows. The title begins at byte 320.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_EQ(std::vector<uint8_t>(bytes + 320, bytes + 328), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}));
  // A name of 50 characters is cut to 42, and the byte at 306 stays zero.
  EXPECT_EQ(ContentFileName(r), std::string(42, 'z'));
  EXPECT_EQ(bytes[306], 0);
  EXPECT_EQ(ContentFileName(MakeContentRecord(1, 2, 0, "short")), "short");
  EXPECT_TRUE(ContentDisplayName(r).empty());
}

}  // namespace
}  // namespace rex::system::xam

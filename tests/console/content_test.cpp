// Content enumeration records, the device query, and opening a package
// under a root name of the virtual file system.
#include <filesystem>

#include <fmt/format.h>

#include "console/sys/content.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "console/sys/status.h"
#include "console/sys/vfs.h"
#include "tests/console/console_fixture.h"
#include "tests/support/test_support.h"

namespace zt::console::testing {
namespace {

namespace fs = std::filesystem;
using rex::Call;

constexpr uint32_t kTitle = 0x5A54000A;

// Tests the content calls over a ContentFolderSource on a temporary folder. Install() makes
// packages, CreateEnumerator() and Enumerate() list them into `buffer`, and Record() reads the
// results there. The out blocks are shared by the calls of a test, so a later call overwrites what
// an earlier one returned.
class ContentTest : public ConsoleTest {
 protected:
  ContentTest() {
    kernel.set_title_id(kTitle);
    auto source = std::make_shared<ContentFolderSource>(dir.path());
    // Asking the source for the folder puts the installed packages exactly where it will look for
    // them.
    packages = source->TypeFolder(kTitle, kContentTypeMarketplace);
    platform().set_content_source(source);
    size_out = Block(4);
    handle_out = Block(4);
    count_out = Block(4);
    // One record more than an enumerator gives per call, so a test can offer more room than the
    // limit.
    buffer = Block(16 * sizeof(ContentData));
  }
  void Install(const std::string& name) {
    fs::create_directories(packages / name);
    zt::testing::WriteFile(packages / name / "contents.txt", "[Pack]\r\n");
  }
  // Goes through the function table at the guest address, so the registration is tested along with
  // the function. The 15 is the most records per call.
  uint32_t CreateEnumerator() {
    uint32_t r = Call<uint32_t>(ctx, addr::kSysContentCreateEnumerator, 254u, 0u, 2u, 0u, 15u, size_out, handle_out);
    EXPECT_EQ(r, 0u);
    return memory.Read<uint32_t>(handle_out);
  }
  uint32_t Enumerate(uint32_t handle, uint32_t size = 15 * sizeof(ContentData)) {
    return Call<uint32_t>(ctx, addr::kSysEnumerate, handle, buffer, size, count_out, 0u);
  }
  // A view of guest memory and not a copy: the next Enumerate() changes what it shows.
  const ContentData& Record(uint32_t i) { return *memory.View<ContentData>(buffer + i * sizeof(ContentData)); }

  zt::testing::TempDir dir;
  fs::path packages;
  uint32_t size_out, handle_out, count_out, buffer;
};

TEST_F(ContentTest, EnumerationGivesRecordsInNameOrderThenNoMore) {
  Install("B_second");
  Install("A_first");
  Install(std::string(43, 'x'));  // too long for the record's file name
  fs::create_directories(packages);
  zt::testing::WriteFile(packages / "loose_file", "");  // not a package folder
  uint32_t h = CreateEnumerator();
  // The size needed for a full call: 15 records of 308 bytes, 4620 in all.
  EXPECT_EQ(memory.Read<uint32_t>(size_out), 15u * 308u);
  ASSERT_EQ(Enumerate(h), 0u);
  ASSERT_EQ(memory.Read<uint32_t>(count_out), 2u);
  const ContentData& first = Record(0);
  EXPECT_EQ(first.device_id, kContentDevice);
  EXPECT_EQ(first.content_type, 2u);
  EXPECT_STREQ(first.file_name, "A_first");
  EXPECT_EQ(first.display_name[0], uint16_t('A'));
  // "A_first" has seven letters, so index 7 is the terminator.
  EXPECT_EQ(first.display_name[7], 0u);
  EXPECT_STREQ(Record(1).file_name, "B_second");
  // The enumerator keeps its position, so a second call finds nothing left and sets the count to
  // 0.
  EXPECT_EQ(Enumerate(h), kErrorNoMoreFiles);
  EXPECT_EQ(memory.Read<uint32_t>(count_out), 0u);
  EXPECT_EQ(SysCloseHandle(ctx, h), 1u);
  EXPECT_EQ(Enumerate(h), kErrorInvalidHandle);
}

TEST_F(ContentTest, NoPackagesAnswer18AtOnce) {
  // Creating the enumerator succeeds even though no package was installed; the first Enumerate()
  // reports that there are none.
  EXPECT_EQ(Enumerate(CreateEnumerator()), kErrorNoMoreFiles);
}

TEST_F(ContentTest, AtMostFifteenPerCall) {
  // The two-digit numbers make name order the same as number order, so pack14 closes the first
  // batch and pack15 is left over.
  for (int i = 0; i < 16; ++i) Install(fmt::format("pack{:02}", i));
  uint32_t h = CreateEnumerator();
  // 100 bytes are less than one record of 308. The refusal uses up nothing, since the next call
  // still ends at pack14.
  EXPECT_EQ(Enumerate(h, 100), kErrorInsufficientBuffer) << "not even one record fits";
  // The buffer has room for 16, but the limit given at creation holds it to 15.
  ASSERT_EQ(Enumerate(h, 16 * sizeof(ContentData)), 0u);
  EXPECT_EQ(memory.Read<uint32_t>(count_out), 15u);
  EXPECT_STREQ(Record(14).file_name, "pack14");
  ASSERT_EQ(Enumerate(h), 0u);
  EXPECT_EQ(memory.Read<uint32_t>(count_out), 1u);
  EXPECT_STREQ(Record(0).file_name, "pack15");
  // With an overlapped block the answer is 997 and the block holds it.
  uint32_t overlapped = Block(28);
  EXPECT_EQ(XamEnumerate(ctx, h, 0, buffer, 4620, count_out, overlapped), kErrorIoPending);
  EXPECT_EQ(memory.Read<uint32_t>(overlapped), kErrorNoMoreFiles);
}

TEST_F(ContentTest, DeviceData) {
  uint32_t out = Block(sizeof(DeviceData));
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysContentGetDeviceData, kContentDevice, out), 0u);
  auto* data = memory.View<DeviceData>(out);
  EXPECT_EQ(data->device_id, kContentDevice);
  EXPECT_EQ(data->device_type, kContentDeviceType);
  EXPECT_GT(data->total_bytes, 0u);
  EXPECT_EQ(data->name[0], uint16_t('H'));
  // 7 is not the content device's id, so the query is refused.
  EXPECT_EQ(SysContentGetDeviceData(ctx, 7, out), kErrorDeviceNotConnected);
}

TEST_F(ContentTest, OpenMountsThePackageUnderItsRootUntilClosed) {
  Install("A_first");
  uint32_t h = CreateEnumerator();
  ASSERT_EQ(Enumerate(h), 0u);
  uint32_t record = buffer;  // the enumerated record, as the scan passes it
  uint32_t root = Text("dlcscan");
  ASSERT_EQ(Call<uint32_t>(ctx, addr::kSysContentCreate, 254u, root, record, kContentOpenExisting, 0u, 0u, 0u), 0u);
  uint32_t file = SysCreateFile(ctx, Text("dlcscan:\\contents.txt"), kGenericRead, 1, 0, kOpenExisting, 0, 0);
  EXPECT_NE(file, kInvalidFileHandle);
  SysCloseHandle(ctx, file);
  // The root name is still mounted, so opening under it again is refused, even for the same
  // package.
  EXPECT_EQ(SysContentCreate(ctx, 254, root, record, kContentOpenExisting, 0, 0, 0), kErrorAlreadyExists);
  EXPECT_FALSE(platform().vfs().Resolve("dlcscan:\\..\\A_first\\contents.txt")) << "confined to the package";

  // The package is closed by its root name; no handle is involved.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysContentClose, root, 0u), 0u);
  EXPECT_FALSE(platform().vfs().IsMounted("dlcscan"));
  EXPECT_EQ(SysContentClose(ctx, root, 0), kErrorFileNotFound) << "closed already";
}

TEST_F(ContentTest, OpenRefusals) {
  Install("A_first");
  // Mounted first so that the refusals for "game" meet a root that is really in use.
  platform().vfs().Mount("game", dir.path());
  uint32_t record = Block(sizeof(ContentData));
  auto* data = memory.View<ContentData>(record);
  data->device_id = kContentDevice;
  data->content_type = 2;
  // The record names an installed package, so the refusals below come from the root name or the
  // mode and not from a missing file.
  std::snprintf(data->file_name, sizeof(data->file_name), "A_first");
  struct Case {
    const char* root;
    uint32_t mode;
    uint32_t expected;
  };
  // "sixteen_chars_xx" has 16 characters, which is too long for a root name.
  const Case cases[] = {
      {"game", kContentOpenExisting, kErrorInvalidParameter},  // the game's own root
      {"", kContentOpenExisting, kErrorInvalidParameter},
      {"a:b", kContentOpenExisting, kErrorInvalidParameter},
      {"sixteen_chars_xx", kContentOpenExisting, kErrorInvalidParameter},
      {"dlc", 1, kErrorInvalidParameter},  // only open-existing is offered
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SysContentCreate(ctx, 254, Text(c.root), record, c.mode, 0, 0, 0), c.expected) << c.root;
  }
  // The game's root cannot be closed through the content call either, and it must still be mounted
  // afterwards.
  EXPECT_EQ(SysContentClose(ctx, Text("game"), 0), kErrorInvalidParameter);
  EXPECT_TRUE(platform().vfs().IsMounted("game"));
  // With a valid root and mode, the call now gets as far as looking for the package. With an
  // overlapped block it returns pending, and the file-not-found result is in the block's first
  // word.
  std::snprintf(data->file_name, sizeof(data->file_name), "Missing");
  uint32_t overlapped = Block(28);
  EXPECT_EQ(SysContentCreate(ctx, 254, Text("dlc"), record, kContentOpenExisting, 0, 0, overlapped),
            kErrorIoPending);
  EXPECT_EQ(memory.Read<uint32_t>(overlapped), kErrorFileNotFound);
}

}  // namespace
}  // namespace zt::console::testing

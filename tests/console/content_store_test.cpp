// The platform's content calls over the runtime's content store.
#include <filesystem>
#include <memory>

#include "console/sys/content.h"
#include "console/sys/content_store.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "runtime/rex/system/xam/content_manager.h"
#include "tests/console/console_fixture.h"
#include "tests/support/test_support.h"

namespace zt::console::testing {
namespace {

namespace fs = std::filesystem;
using rex::system::xam::ContentManager;

constexpr uint32_t kTitle = 0x5A54000B;

// Runs the platform's content calls over a ContentManager rooted in a temporary folder, joined to
// the platform by ContentStoreSource. Pack() puts packages on disk, Enumerated() lists them as the
// game would and leaves the records in `buffer`, and a test can then open one of those records.
class ContentStoreTest : public ConsoleTest {
 protected:
  ContentStoreTest() {
    kernel.set_title_id(kTitle);
    kernel.set_content_manager(std::make_unique<ContentManager>(dir.path(), [] { return kTitle; }));
    platform().set_content_source(std::make_shared<ContentStoreSource>());
    buffer = Block(15 * sizeof(ContentData));
  }
  ContentManager& store() { return *kernel.content_manager(); }
  // Writes straight into the store's folder for type 2, the type that Enumerated() asks for,
  // without going through the manager.
  void Pack(const std::string& name) {
    zt::testing::WriteFile(store().TypeFolder(kTitle, 2) / name / "contents.txt", "[Pack]\r\n");
  }
  // The file names the game's enumeration gives, in order; 18 gives none.
  std::vector<std::string> Enumerated() {
    const uint32_t size_out = Block(4), handle_out = Block(4), count_out = Block(4);
    EXPECT_EQ(SysContentCreateEnumerator(ctx, 254, 0, 2, 0, 15, size_out, handle_out), 0u);
    const uint32_t handle = memory.Read<uint32_t>(handle_out);
    std::vector<std::string> names;
    // An answer other than 0 leaves the list empty, and the handle is closed either way.
    if (SysEnumerate(ctx, handle, buffer, 15 * sizeof(ContentData), count_out, 0) == 0) {
      for (uint32_t i = 0; i < memory.Read<uint32_t>(count_out); ++i) {
        const ContentData* r = memory.View<ContentData>(buffer + i * sizeof(ContentData));
        // strnlen keeps the read inside the field even when a name fills it without a terminator.
        std::string name(r->file_name, strnlen(r->file_name, sizeof(r->file_name)));
        std::u16string display;
        for (auto unit : r->display_name) {
          if (unit == 0) break;
          display += char16_t(uint16_t(unit));
        }
        // Widening char by char is enough because the pack names used here are ASCII.
        EXPECT_EQ(display, std::u16string(name.begin(), name.end()));
        names.push_back(name);
      }
    }
    SysCloseHandle(ctx, handle);
    return names;
  }

  zt::testing::TempDir dir;
  uint32_t buffer;
};

TEST_F(ContentStoreTest, TheGameSeesAndOpensThePacksOfTheStore) {
  Pack("B_pack");
  Pack("A_pack");
  EXPECT_EQ(Enumerated(), (std::vector<std::string>{"A_pack", "B_pack"}));
  // A new enumerator starts from the first pack again, and listing changes nothing in the store.
  EXPECT_EQ(Enumerated(), (std::vector<std::string>{"A_pack", "B_pack"}));

  const uint32_t root = Text("dlcscan");
  // The second record left in `buffer` by the last enumeration, which is B_pack; enumerating again
  // before this call would overwrite it.
  ASSERT_EQ(SysContentCreate(ctx, 254, root, buffer + sizeof(ContentData), kContentOpenExisting, 0, 0, 0), 0u);
  const uint32_t file = SysCreateFile(ctx, Text("dlcscan:\\contents.txt"), kGenericRead, 1, 0, kOpenExisting, 0, 0);
  EXPECT_NE(file, kInvalidFileHandle);
  SysCloseHandle(ctx, file);
  EXPECT_EQ(SysContentClose(ctx, root, 0), 0u);

  ASSERT_EQ(store().DeleteContent(0, rex::system::xam::MakeContentRecord(1, 2, kTitle, "B_pack")), 0u);
  EXPECT_EQ(Enumerated(), std::vector<std::string>{"A_pack"});

  // The source stays installed while the manager goes away; enumeration then gives no packs
  // instead of failing. store() must not be used after this.
  kernel.set_content_manager(nullptr);
  EXPECT_EQ(Enumerated(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt::console::testing

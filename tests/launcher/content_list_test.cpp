#include "tools/content_list.h"

#include <gtest/gtest.h>

#include "launcher/sha256.h"
#include "tests/support/test_support.h"

namespace zt::tools {
namespace {

TEST(ContentList, ListsEveryFileSortedWithoutRegardToCase) {
  testing::TempDir dir;
  testing::WriteFile(dir / "game/default.xex", "program");
  testing::WriteFile(dir / "game/UI/b.txt", "bb");
  testing::WriteFile(dir / "game/Content/A b.lvl", "");
  testing::WriteFile(dir / "game/content2.bin", "c");
  std::vector<ContentListRow> rows;
  std::string error;
  ASSERT_TRUE(CollectContentList(dir / "game", rows, &error)) << error;
  const std::string empty = launcher::Sha256Hex("", 0);
  EXPECT_EQ(FormatContentList(rows), "Content/A b.lvl\t0\t" + empty + "\n" + "content2.bin\t1\t" +
                                         launcher::Sha256Hex("c", 1) + "\n" + "default.xex\t7\t" +
                                         launcher::Sha256Hex("program", 7) + "\n" + "UI/b.txt\t2\t" +
                                         launcher::Sha256Hex("bb", 2) + "\n");

  // Two names that differ only in case can be made only where the folder
  // tells them apart (on Windows the write lands on UI/b.txt).
  if (testing::FolderTellsCaseApart(dir.path())) {
    testing::WriteFile(dir / "game/ui/B.TXT", "x");
    EXPECT_FALSE(CollectContentList(dir / "game", rows, &error));
    EXPECT_NE(error.find("differ only in case"), std::string::npos) << error;
  }
  EXPECT_FALSE(CollectContentList(dir / "none", rows, &error));
}

}  // namespace
}  // namespace zt::tools

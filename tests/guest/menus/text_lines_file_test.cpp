// The text-lines file over synthetic files in the mounted game folder: the
// split into tagged lines, the player's short and odd files, a missing file
// and the exit-time release of the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/screens/screens_services.h"
#include "game/guest/screens/text_page.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/data_fixture.h"
#include "tools/strings_file_writer.h"
#include "tools/text_lines_writer.h"

namespace zt::guest::testing {
namespace {

struct Line {
  uint32_t tag;
  std::u16string text;
  friend bool operator==(const Line&, const Line&) = default;
};

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class TextLinesFileTest : public DataTest {
 protected:
  uint32_t holder() const { return image::Read(image::kScreensTextLinesGlobal); }
  ui::TextLinesHolder* H() const { return memory().View<ui::TextLinesHolder>(holder()); }

  void Load(const std::string& content) {
    WriteGameFile("ui\\lines.txt", content);
    CallEntry<&ui::LoadTextLinesFile>(ctx(), image::kLoadTextLinesFileEntry, holder(),
                                      GuestString(image::kTextLinesFileName.text));
  }
  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    for (uint32_t i = 0; i < H()->count; ++i) {
      const ui::TextLine* l = memory().View<ui::TextLine>(H()->lines + 8 * i);
      Line line{l->tag, {}};
      for (uint32_t at = l->text; memory().Read<uint16_t>(at) != 0; at += 2)
        line.text += char16_t(memory().Read<uint16_t>(at));
      lines.push_back(line);
    }
    return lines;
  }
  uint32_t Records() { return console::CountedArrayCount(ctx(), H()->lines); }
  void Destroy() { CallEntry<&screens::ScreensStaticDestroy>(ctx(), image::kScreensStaticDestroyEntry, holder()); }
};

TEST_F(TextLinesFileTest, TaggedLinesSplitIntoRecordsWithoutTheirTagLetters) {
  const struct {
    std::u16string text;
    std::vector<Line> lines;
    uint32_t records;
  } cases[] = {
      // Two tagged lines, two CRs: three records, the last one empty.
      {u"Hheading one\r\nMthe body\r\n", {{1, u"heading one"}, {0, u"the body"}}, 3},
      // An untagged line keeps the tag before; its first unit is not shown.
      {u"Tplain\r\nXsecond\r\nHlast", {{2, u"plain"}, {2, u"second"}, {1, u"last"}}, 3},
      // Lines before the first tag are body lines.
      {u"?before\r\nMafter\r\n", {{0, u"before"}, {0, u"after"}}, 3},
      // No CR: one line; a tag slot alone gives an empty text.
      {u"Honly", {{1, u"only"}}, 1},
      {u"M\r\nT", {{0, u""}, {2, u""}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    Load(AsText(tools::StringsFileBytes(c.text)));
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Records(), c.records);
    const ui::TextLine* past = memory().View<ui::TextLine>(H()->lines + 8 * (c.records - 1));
    if (c.records > c.lines.size()) {
      EXPECT_EQ(uint32_t(past->text), 0u);
    }
    Destroy();
  }
  // The writer's file of the synthetic copy reads back as written.
  const std::vector<tools::TextLinesLine> synthetic = tools::SyntheticTextLines();
  Load(AsText(tools::WriteTextLinesFile(synthetic)));
  const std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), synthetic.size());
  EXPECT_EQ(lines[0].tag, 1u);
  EXPECT_EQ(lines[1].tag, 0u);
  EXPECT_EQ(lines.back().tag, 2u);
  EXPECT_EQ(lines[0].text, tools::Utf16(synthetic[0].text));
}

TEST_F(TextLinesFileTest, ShortAndOddFilesGiveTheWholeUnitsOnly) {
  // One byte, nothing, only the mark: no lines (one empty record).
  rex::RegisterLogCategory("core");
  for (const std::string& content : {std::string("\xFF"), std::string(), std::string("\xFF\xFE")}) {
    rex::LogCapture capture;
    Load(content);
    EXPECT_EQ(uint32_t(H()->count), 0u) << content.size();
    EXPECT_TRUE(capture.Contains(" gives no line of text: its screen stays blank")) << content.size();
    EXPECT_EQ(Records(), 1u);
    Destroy();
  }
  // An odd last byte is left out.
  rex::LogCapture capture;
  Load(AsText(tools::StringsFileBytes(u"Mab")) + "\x41");
  EXPECT_FALSE(capture.Contains("gives no line of text"));
  EXPECT_EQ(Lines(), (std::vector<Line>{{0, u"ab"}}));
  Destroy();
}

TEST_F(TextLinesFileTest, AMissingFileIsADamagedDisc) {
  ExpectFatalNaming(
      [&] {
        CallEntry<&ui::LoadTextLinesFile>(ctx(), image::kLoadTextLinesFileEntry, holder(),
                                          GuestString("game:\\ui\\absent.txt"));
      },
      "game:\\ui\\absent.txt cannot be opened");
}

TEST_F(TextLinesFileTest, TheExitReleaseLeavesTheHeapAsBeforeTheLoad) {
  WriteGameFile("ui\\lines.txt", AsText(tools::StringsFileBytes(u"Ha\r\n\r\nMb\r\nTc\r\n\r\n")));
  const uint32_t name = GuestString(image::kTextLinesFileName.text);
  const uint64_t live = memory().heap().live_blocks();
  CallEntry<&ui::LoadTextLinesFile>(ctx(), image::kLoadTextLinesFileEntry, holder(), name);
  const uint32_t count = H()->count;
  EXPECT_GT(count, 0u);
  EXPECT_GT(memory().heap().live_blocks(), live);
  Destroy();
  EXPECT_EQ(memory().heap().live_blocks(), live);
  EXPECT_EQ(uint32_t(H()->lines), 0u);
  EXPECT_EQ(uint32_t(H()->count), count);  // kept
  Destroy();                               // nothing left to release
  EXPECT_EQ(memory().heap().live_blocks(), live);
}

}  // namespace
}  // namespace zt::guest::testing

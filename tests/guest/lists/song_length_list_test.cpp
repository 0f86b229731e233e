// The track length and tempo beside a title of a real song list: the
// game's list draw looks up "TRK0" and draws the title through the real
// text lookup, preparation and drawing, and the song-length module's
// overrides draw the chart's length to the left and its tempo to the right
// of the title, each laid as glyph quads in the interface's quad list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/guest/core/catalogue.h"
#include "game/guest/image_data_text.h"
#include "game/guest/image_data_ui.h"
#include "game/src/guest_overrides.h"
#include "game/src/modifiers_internal.h"
#include "game/src/song_length.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/lists/list_fixture.h"
#include "tests/guest/text/text_fixture.h"
#include "tests/support/test_support.h"

namespace zt::guest::testing {
namespace {

constexpr uint32_t kGameDrawListElement = 0x82094D40;
constexpr float kOffset = 204.0f;  // the setting's default

class SongLengthList : public TextFixture<ListTest> {
 protected:
  SongLengthList() {
    rex::RegisterLogCategory("core");
    // An empty catalogue, whose lock the track texts take.
    core::SongCatalogueConstruct(ctx(), image::Read(image::kSongCatalogue));
    ztr::internal::ResetSongLength();
    ztr::internal::SetSongContentFolder(content.path());
    rex::filesystem::SetUserFolderOverride(user.path());
    (void)ztr::modifiers::ScrollSpeedFlag();  // links the scroll speed's module
    EXPECT_TRUE(rex::cvar::SetFlagByName("scroll_speed", "2"));
    for (const ztr::GuestOverride& o : ztr::GuestOverrides()) {
      if (o.address == image::Read(image::kDrawListElementEntry) || o.address == image::Read(image::kLookupTextEntry) ||
          o.address == image::Read(image::kDrawTextEntry)) {
        env().functions().Override(o.address, o.function);
      }
    }
    // Face 1: the hand face with the colon a length needs.
    tools::FontFaceSpec spec = HandFace();
    spec.glyphs.push_back({':', 0.4f, 0.0f, 0.45f, 0.2f, 1, 6, 5});
    LayFace(ui::FontFaceAddress(font(), 1), spec);
  }
  ~SongLengthList() override {
    rex::cvar::internal::ResetSource("scroll_speed");
    rex::filesystem::SetUserFolderOverride(std::nullopt);
    ztr::internal::ResetSongLength();
  }

  struct Span {
    float x0 = 1e9f, x1 = -1e9f, height = 0;
    size_t quads = 0;
  };
  // The horizontal span and height of queued quads first .. end - 1.
  Span SpanOf(uint32_t first, uint32_t end) const {
    const ui::UiQuadList* list = Quads();
    Span s;
    for (uint32_t i = first; i < end; ++i) {
      const ui::UiQuad* q = memory().View<ui::UiQuad>(list->quads + i * uint32_t(sizeof(ui::UiQuad)));
      for (const auto& v : q->vertices) {
        s.x0 = std::min(s.x0, float(v.x));
        s.x1 = std::max(s.x1, float(v.x));
      }
      s.height = float(q->vertices[2].y) - float(q->vertices[0].y);
      ++s.quads;
    }
    return s;
  }

  zt::testing::TempDir content, user;
  rex::LogCapture capture;
};

TEST_F(SongLengthList, TheLengthAndTheTempoAreLaidBesideTheTitle) {
  zt::testing::WriteFile(content.path() / "Songs" / "ABBA_easy.lvl", "Name ABBA\r\nSongLength 61.2\r\nSongBPM 40\r\n");
  memory().WriteCString(image::Read(image::kTextRecords), "ABBA");  // the title of track 0
  const uint32_t list = MakeList(1, 8);
  std::strcpy(Entry(list, 0)->textKey, "TRK0");
  L(list)->styleNumber = 1;
  const ui::UiQuadList* quads = Quads();
  const uint32_t before = quads->count;
  rex::Call<void, uint32_t>(ctx(), kGameDrawListElement, list);

  EXPECT_TRUE(capture.Contains("[songs] found 1 chart files to read track lengths from"));
  EXPECT_TRUE(capture.Contains("[songs] 'ABBA': length 1:01, 40 BPM"));
  // The bar's three quads, then the glyphs: the title's (the game's text
  // for the catalogue's track 0), the length's four ("1:01") and the
  // tempo's two ("80": 40 BPM at twice the speed).
  const uint32_t end = quads->count;
  ASSERT_GT(end - before, 3u + 6u);
  const Span title = SpanOf(before + 3, end - 6);
  const Span length = SpanOf(end - 6, end - 2);
  const Span tempo = SpanOf(end - 2, end);
  ASSERT_GT(title.quads, 0u);
  // The font's offset pair is where the list put it for the title (its row's
  // text line), the module's shifts undone; the length starts that far to
  // its left and the tempo ends that far to its right.
  const float x = float(F()->transform.m[3][0]);
  EXPECT_EQ(x, 100.0f);
  EXPECT_EQ(float(F()->transform.m[3][1]), kTop + 8.0f);
  EXPECT_NEAR(length.x0, x - kOffset, 3.0f) << length.x0;
  EXPECT_LT(length.x1, title.x0);
  EXPECT_NEAR(tempo.x1, x + kOffset, 3.0f) << tempo.x1;
  EXPECT_NEAR(length.height, 0.82f * title.height, 0.01f);
  EXPECT_NEAR(tempo.height, 0.82f * title.height, 0.01f);

  // The flag off: the title alone.
  ASSERT_TRUE(rex::cvar::SetFlagByName("show_song_length", "false"));
  const uint32_t again = quads->count;
  rex::Call<void, uint32_t>(ctx(), kGameDrawListElement, list);
  EXPECT_EQ(quads->count - again, end - before - 6);
  rex::cvar::internal::ResetSource("show_song_length");
}

}  // namespace
}  // namespace zt::guest::testing

#pragma once
// A console for the tests of the game core's data parts: the core's
// console with the data functions in the table, a game folder mounted as
// "game:", the song catalogue and the string pool's lock constructed, and
// the damaged-disc message counted instead of ending the process.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/guest/core_fixture.h"
#include "runtime/rex/logging.h"
#include "tests/support/test_support.h"

namespace zt::guest::testing {

class DataTest : public CoreTest {
 protected:
  DataTest();

  // A file of the game folder by its path below "game:\" ("a\b.txt").
  void WriteGameFile(std::string_view path, std::string_view content);
  // A real 1 x 1 texture file: an icon sheet for ".tga", else a DDS.
  void WriteGameTexture(std::string_view path);
  static std::string TextureFileBytes(std::string_view path);
  // A zero-terminated text on the guest heap.
  uint32_t GuestString(std::string_view text);
  // A platform string on the guest heap holding `text`.
  uint32_t PlatformString(std::string_view text);
  uint32_t catalogue() const;

  // Catalogue file sections with every key their kind requires (CR LF lines).
  std::string PackSection(int32_t id, bool with_v_size = true);
  std::string TrackSection(const std::string& name, int32_t id, const std::string& music_file);
  // A model with shape file "shape.txt" and the key lines `extra`.
  std::string ModelSection(const std::string& name, int32_t id, const std::string& extra);

  // Runs `f`, which must end in the damaged-disc error.
  template <typename F>
  void ExpectFatal(F&& f) {
    int before = dirty_disc.load();
    EXPECT_ANY_THROW(f());
    EXPECT_EQ(dirty_disc.load(), before + 1);
  }
  // ExpectFatal, with one error line naming the damaged file as `named`
  // (its path and failure) before the damaged-disc message.
  template <typename F>
  void ExpectFatalNaming(F&& f, const std::string& named) {
    rex::RegisterLogCategory("core");
    rex::LogCapture capture;
    ExpectFatal(f);
    const std::vector<rex::LoggedLine> lines = capture.lines();
    size_t found = lines.size(), message = lines.size(), namings = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].message.starts_with("[file] ")) {
        ++namings;
        if (lines[i].message.find(named) != std::string::npos && lines[i].level == spdlog::level::err) found = i;
      }
      if (lines[i].message.starts_with("[console] A game file could not be read")) message = i;
    }
    EXPECT_EQ(namings, 1u);
    EXPECT_LT(found, lines.size()) << "no error line holds: " << named;
    EXPECT_LT(found, message);
  }

  zt::testing::TempDir game_folder;
  std::atomic<int> dirty_disc{0};
};

}  // namespace zt::guest::testing

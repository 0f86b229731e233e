#include "game/guest/image_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "runtime/rex/memory/memory.h"

namespace zt::guest::image {
namespace {

constexpr uint32_t kImageBase = 0x82000000;
constexpr uint32_t kImageSize = 0x00320000;

TEST(ImageData, ValuesAreReadWhereTheImageHoldsThem) {
  rex::Memory mem;
  EXPECT_THROW(Read(mem, kInitialChartSongLength), rex::GuestAccessError);  // no image yet
  ASSERT_TRUE(mem.Commit(kImageBase, kImageSize));
  LayDefaults(mem);
  EXPECT_EQ(Read(mem, kTextureHolderFirstFile), kTextureHolderFirstFile.text);

  // A test lays its own values and the readers see them.
  ASSERT_TRUE(Lay(mem, kInitialChartSongLength, 180.0f));
  EXPECT_EQ(Read(mem, kInitialChartSongLength), 180.0f);
  EXPECT_EQ(mem.Read<uint32_t>(0x82003248), 0x43340000u);
  ASSERT_TRUE(Lay(mem, kTextureHolderSecondFile, "game:\\t.dds"));
  EXPECT_EQ(Read(mem, kTextureHolderSecondFile), "game:\\t.dds");
  EXPECT_FALSE(Lay(mem, kTextureHolderSecondFile, std::string(64, 'x')));  // no room for the terminator
  EXPECT_EQ(Read(mem, kTextureHolderSecondFile), "game:\\t.dds");

  // A string without a terminator in its bytes is cut at its capacity.
  mem.Fill(kTextureHolderFirstFile.address, 'a', kTextureHolderFirstFile.size);
  EXPECT_EQ(Read(mem, kTextureHolderFirstFile), std::string(63, 'a'));
}

TEST(ImageData, ChosenValuesStandWithoutAnAddress) {
  rex::Memory mem;
  EXPECT_EQ(Read(mem, kTrailDamping), 0.6f);
  EXPECT_FALSE(Lay(mem, kTrailDamping, 2.0f));
  EXPECT_EQ(Read(kGameClassTable), kChosenBase);
  EXPECT_THROW(mem.Read<uint32_t>(Read(kGameClassTable)), rex::GuestAccessError);
  ASSERT_TRUE(CommitChosenRegion(mem));
  EXPECT_EQ(mem.Read<uint32_t>(Read(kGameClassTable)), 0u);
}

TEST(ImageData, RegistryRolesAreUniqueAndPlacesDoNotOverlap) {
  std::set<std::string_view> roles;
  std::vector<std::pair<uint32_t, uint32_t>> places;
  std::vector<std::pair<uint32_t, uint32_t>> records;
  for (const Value* v : All()) {
    EXPECT_TRUE(roles.insert(v->role).second) << v->role;
    if (!v->addressed()) continue;
    bool in_image = v->address >= kImageBase && v->address + v->size <= kImageBase + kImageSize;
    bool chosen = v->address >= kChosenBase && v->address + v->size <= kChosenBase + kChosenSize;
    // Values lie in the image; addresses are chosen, or known ones in the image.
    EXPECT_TRUE(v->kind == Kind::kAddress ? chosen || in_image : in_image) << v->role;
    if (v->kind == Kind::kString) {
      EXPECT_LT(v->text.size(), v->size) << v->role;
    }
    if (v->kind == Kind::kWideString) {
      EXPECT_LE(2 * (v->text.size() + 1), v->size) << v->role;
    }
    places.push_back({v->address, v->address + v->size});
    if (v->kind == Kind::kAddress) records.push_back(places.back());
  }
  // A place may lie inside a record's (a member of a global object); else
  // places do not overlap.
  auto inside_record = [&](std::pair<uint32_t, uint32_t> p) {
    return std::any_of(records.begin(), records.end(), [&](auto r) {
      return r != p && r.first <= p.first && p.second <= r.second;
    });
  };
  std::vector<std::pair<uint32_t, uint32_t>> outer;
  for (auto p : places) {
    if (!inside_record(p)) outer.push_back(p);
  }
  std::sort(outer.begin(), outer.end());
  for (size_t i = 1; i < outer.size(); ++i) {
    EXPECT_LE(outer[i - 1].second, outer[i].first) << std::hex << outer[i].first;
  }
}

}  // namespace
}  // namespace zt::guest::image

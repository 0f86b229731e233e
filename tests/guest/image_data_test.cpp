#include "game/guest/image_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "runtime/rex/memory/memory.h"
#include "tests/support/test_support.h"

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

const Value* FindRole(std::string_view role) {
  for (const Value* v : All()) {
    if (v->role == role) return v;
  }
  return nullptr;
}

TEST(ImageData, AValueWithoutAnAddressTakesTheOneTheReleaseDataSupplies) {
  static constexpr release::SuppliedAddress kRows[] = {{"colour table data file", 0x82100000, 48},
                                                       {"unit float", 0x82100100, 0}};
  // The row's place and byte count; a value with an address keeps its own.
  static_assert(release::PlaceOf("colour table data file", 0, kRows) == 0x82100000);
  static_assert(release::SizeOf("colour table data file", 0, 40, kRows) == 48);
  static_assert(release::PlaceOf("unit float", 0x820006D8, kRows) == 0x820006D8);
  static_assert(release::SizeOf("unit float", 0x820006D8, 4, kRows) == 4);
  static_assert(release::PlaceOf("no such role", 0, kRows) == 0);

  // Read where the image holds it, no longer the chosen text.
  const String placed{"colour table data file", release::PlaceOf("colour table data file", 0, kRows),
                      release::SizeOf("colour table data file", 0, 40, kRows), "game:\\ours.raw"};
  rex::Memory mem;
  ASSERT_TRUE(mem.Commit(kImageBase, kImageSize));
  const std::string theirs = "game:\\Media\\theirs.bin";
  mem.WriteBytes(0x82100000, theirs.c_str(), uint32_t(theirs.size() + 1));
  EXPECT_EQ(Read(mem, placed), theirs);
}

TEST(ImageData, TheReleaseDataNamesRegistryRolesAndTheRegistryCarriesWhatItSupplies) {
  // Every role the list names is a word, float or text of the registry
  // that no part of this repository places.
  for (std::string_view role : release::kListedRoles) {
    const Value* v = FindRole(role);
    ASSERT_NE(v, nullptr) << role;
    EXPECT_NE(v->kind, Kind::kAddress) << role;
  }
  for (const release::SuppliedAddress& row : release::kSuppliedAddresses) {
    const Value* v = FindRole(row.role);
    ASSERT_NE(v, nullptr) << row.role;
    EXPECT_EQ(v->address, row.address) << row.role;
    if (row.size != 0) EXPECT_EQ(v->size, row.size) << row.role;
  }
}

// The release data's list turned into its header by the build's own script.
TEST(ImageData, TheReleaseListBecomesItsHeaderAndABadRowIsRefused) {
  const char* source = std::getenv("ZT_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  zt::testing::TempDir dir;
  auto generate = [&](const std::string& rows) {
    zt::testing::WriteFile(dir.path() / "list.txt", rows);
    const std::string command = "cmake -DINPUT=\"" + (dir.path() / "list.txt").string() + "\" -DOUTPUT=\"" +
                                (dir.path() / "out.h").string() + "\" -P \"" + std::string(source) +
                                "/cmake/release_data.cmake\" > \"" + (dir.path() / "log.txt").string() + "\" 2>&1";
    return std::system(command.c_str()) == 0;
  };
  ASSERT_TRUE(generate("# a comment\n-\tgame texture file 0\n0x82004000\t48\tcolour table data file\n"));
  std::ifstream in(dir.path() / "out.h");
  std::stringstream header;
  header << in.rdbuf();
  EXPECT_NE(header.str().find("{\"colour table data file\", 0x82004000u, 48u}"), std::string::npos) << header.str();
  EXPECT_NE(header.str().find("kListedRoles{\n    \"game texture file 0\",\n    \"colour table data file\","),
            std::string::npos)
      << header.str();
  for (const char* bad : {"0x82004000 colour table data file\n",            // spaces, not tabs
                          "0x81000000\tcolour table data file\n",          // outside the image
                          "-\tscene data file\n0x82004000\tscene data file\n"}) {  // listed twice
    SCOPED_TRACE(bad);
    EXPECT_FALSE(generate(bad));
  }
}

}  // namespace
}  // namespace zt::guest::image

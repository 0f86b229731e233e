// The enumeration tables published into the constant root table.
#include <string>

#include <gtest/gtest.h>

#include "console/crt/platform_string.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/ui/ui_config_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

class UiEnumsTest : public UiConfigTest {
 protected:
  // Registration is not run here. The test makes the empty root table and writes only the type
  // names, which are what publishing needs from the records.
  void SetUp() override {
    UiConfigTest::SetUp();
    root = image::Read(memory(), image::kConstantRootTable);
    ASSERT_EQ(Run(root + " = {}"), 0) << last_error;
    // The registry's records as registration leaves them: each type's name.
    for (int t = 0; t < kElementTypeCount; ++t) {
      uint32_t name = registry() + sizeof(ElementTypeRecord) * t + offsetof(ElementTypeRecord, name);
      // The record's memory holds no string yet, so it has to be initialised before it can be
      // assigned to.
      console::StringInit(ctx(), name);
      console::StringAssign(ctx(), name, image::Read(memory(), *image::kElementTypeNames[t]));
    }
  }
  uint32_t registry() const { return image::Read(image::kElementTypeRegistry); }

  // The three publishers together fill the root table. Each must leave the script stack balanced,
  // also when it finds no table to publish into.
  void PublishAll() {
    int top = lua_gettop(L());
    PublishUiEnums(ctx(), registry(), state());
    PublishUiEnumsB(ctx(), image::Read(image::kUiQuadListGlobal), state());
    PublishUiEnumsC(ctx(), image::Read(image::kUiResourceBundleGlobal), state());
    EXPECT_EQ(lua_gettop(L()), top);
  }
  // root[table][key], or -1 when there is none.
  double Value(const std::string& table, const std::string& key) {
    // A missing table is read as an empty one, so the lookup gives -1 instead of a script error. A
    // published 0 is kept, since 0 counts as true in Lua.
    EXPECT_EQ(Run("v = (" + root + "[\"" + table + "\"] or {})[\"" + key + "\"] or -1"), 0) << last_error;
    return Number("v");
  }
  double Count(const std::string& table) {
    // The keys are names, which Lua's length operator does not count, so the entries are walked. A
    // missing table counts as 0.
    EXPECT_EQ(Run("v = 0 for _ in pairs(" + root + "[\"" + table + "\"] or {}) do v = v + 1 end"), 0) << last_error;
    return Number("v");
  }
  std::string Text(const image::String& s) { return image::Read(memory(), s); }

  std::string root;
};

// Ten sub-tables are in the cases below. The element type names and the texture names, checked
// after the loop, make twelve.
TEST_F(UiEnumsTest, TwelveSubTables) {
  PublishAll();
  using namespace image;
  struct Case {
    const String* table;
    int count;
    const String* key;
    // A value belongs to the pair of table and key: kUiEnum3Key0 is 6 in sub-table 3 but 0 in
    // sub-table 6.
    int value;
  } cases[] = {
      {&kUiEnumName2, 12, &kUiEnum2Key8, 8},   {&kUiEnumName2, 12, &kUiEnum2Key9, 0},
      {&kUiEnumName3, 9, &kUiEnum3Key0, 6},    {&kUiEnumName3, 9, &kUiEnum3Key3, 0},
      {&kUiEnumName4, 3, &kUiEnum4Key2, 2},    {&kUiEnumName5, 3, &kUiEnum5Key0, 1},
      // Keys shared with sub-tables 3 and 5 take this sub-table's values.
      {&kUiEnumName6, 8, &kUiEnum3Key0, 0},    {&kUiEnumName6, 8, &kFireworkKey3, 4},
      {&kUiEnumName7, 12, &kUiEnum5Key1, 0},   {&kUiEnumName7, 12, &kUiEnum5Key2, 2},
      {&kUiEnumName7, 12, &kUiEnum7Key11, 11}, {&kUiEnumName8, 3, &kUiEnum8Key1, 1},
      {&kUiEnumName9, 4, &kUiEnum9Key3, 3},    {&kUiEnumName10, 3, &kUiEnum10Key2, 2},
      {&kUiEnumName11, 2, &kUiEnum11Key1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Count(Text(*c.table)), c.count) << c.table->role;
    EXPECT_EQ(Value(Text(*c.table), Text(*c.key)), c.value) << c.table->role << " " << c.key->role;
  }
  // Every element type name is 0; the textures' names are their ids, the
  // last one with no texture.
  EXPECT_EQ(Count(Text(kUiEnumName1)), kElementTypeCount);
  for (const String* name : kElementTypeNames) EXPECT_EQ(Value(Text(kUiEnumName1), Text(*name)), 0) << name->role;
  EXPECT_EQ(Count(Text(kFireworkKey9)), 20);
  for (uint32_t i = 0; i < kUiTextureNameCount; ++i) {
    // The image word holds the address of the name, so it takes two reads to reach the characters.
    uint32_t name = image::Read(memory(), *kUiTextureNameWords[i]);
    EXPECT_EQ(Value(Text(kFireworkKey9), memory().ReadCString(name)), i);
  }
  // Two names are spelled out, so that an image table in the wrong order cannot agree with itself.
  EXPECT_EQ(Value(Text(kFireworkKey9), "UiMagenta"), 1);
  EXPECT_EQ(Value(Text(kFireworkKey9), "UiNoTexture"), 19);
}

TEST_F(UiEnumsTest, WithoutTheRootTableNothingIsPublished) {
  // One value is absent and the other is present but not a table. Both must be left as they were,
  // without an error being reported.
  for (const char* value : {"nil", "5"}) {
    ASSERT_EQ(Run(root + " = " + value), 0);
    // Cleared so that only what publishing itself prints is searched for an error.
    capture.Clear();
    PublishAll();
    EXPECT_EQ(Global(root.c_str()), value == std::string("5") ? "5" : "");
    EXPECT_FALSE(capture.Contains("error"));
  }
}

}  // namespace
}  // namespace zt::guest::testing

// Firework settings sections read from an ini document: the keyword
// readers, the conversions, the density hook, and the choice of a section.
#include <string>

#include "console/crt/platform_string.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/game.h"
#include "game/guest/core/ini_file.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/image_data.h"
#include "runtime/rex/ppc/hook.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

class SettingsTest : public CoreTest {
 protected:
  // Parses section `name` of `text` into a fresh section; gives its address.
  uint32_t Parse(const std::string& text, const std::string& name = "Low") {
    const uint32_t ini = Block(sizeof(core::IniFile));
    core::IniFileInit(ctx(), ini);
    EXPECT_TRUE(core::LoadIniText(ctx(), ini, text));
    const uint32_t s = Block(kFireworkSectionSize);
    memory().Fill(s, 0xAB, kFireworkSectionSize);
    const uint32_t n = Block(sizeof(console::PlatformString));
    console::StringInit(ctx(), n);
    console::StringAssign(ctx(), n, name);
    ParseFireworkSection(ctx(), ini, n, s);
    console::StringDestroy(ctx(), n);
    core::IniFileDestroy(ctx(), ini);
    return s;
  }
  const FireworkSection& At(uint32_t s) { return *memory().View<FireworkSection>(s); }
};

TEST_F(SettingsTest, KeysFillTheirFieldsByTheirReaders) {
  const uint32_t s = Parse(
      "[Low]\nCount=120 sparks\nSpeedA=2.5\nSpeedB=0.1\nLife=-1e1\nColours=xSchemeThree\n"
      "Trail=TrailSmoke+MidLived\nDouble=isTwin\nClass1=Peony\nTex1=7\nSpin1=0.25\n"
      "Class2=none\nTex2=-3\nSpin2=4\n");
  const FireworkSection& f = At(s);
  EXPECT_EQ(int32_t(f.sparkCount), 120);
  EXPECT_EQ(float(f.floatParam1), 2.5f);
  EXPECT_EQ(float(f.floatParam2), 0.1f);
  EXPECT_EQ(float(f.floatParam3), -10.0f);
  EXPECT_EQ(int32_t(f.keyScheme), 3);
  EXPECT_EQ(int32_t(f.emitterFlags), 0x42);
  EXPECT_EQ(f.optionFlag, 1);
  EXPECT_EQ(int32_t(f.layer1Class), 9);
  EXPECT_EQ(int32_t(f.layer1IntParam), 7);
  EXPECT_EQ(float(f.layer1FloatParam), 0.25f);
  EXPECT_EQ(int32_t(f.layer2Class), 0);
  EXPECT_EQ(int32_t(f.layer2IntParam), -3);
  EXPECT_EQ(float(f.layer2FloatParam), 4.0f);
}

TEST_F(SettingsTest, AValueLongerThanTheGuestStackReadsAsItsNumber) {
  // A number followed by more text than any thread's stack holds reads as
  // its number, as a short one does.
  for (size_t tail : {size_t(1000), size_t(4) << 20}) {
    SCOPED_TRACE(tail);
    const std::string pad(tail, 'x');
    const uint32_t s = Parse("[Low]\nCount=120" + pad + "\nSpeedA=2.5" + pad + "\nTex1=-7" + pad + "\nSpin2=.25e1" +
                             pad + "\n");
    const FireworkSection& f = At(s);
    EXPECT_EQ(int32_t(f.sparkCount), 120);
    EXPECT_EQ(float(f.floatParam1), 2.5f);
    EXPECT_EQ(int32_t(f.layer1IntParam), -7);
    EXPECT_EQ(float(f.layer2FloatParam), 2.5f);
  }
}

TEST_F(SettingsTest, KeywordsDecideByTheirTestOrder) {
  struct Case {
    std::string value;
    int32_t scheme, flags, cls;
  } cases[] = {
      {"SchemeTwo SchemeZero", 0, 0, 0},          // the first keyword of the list wins
      {"SchemeFour", 4, 0, 0},
      {"LongTrailed", 0, 0x10, 0},                 // a modifier alone
      {"TrailSparks TrailGlow ShortLived", 0, 0x21, 0},
      {"Glitter Ember", 0, 0, 1},
      {"schemezero ember", 0, 0, 0},               // case counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseKeySchemeKeyword(ctx(), c.value), c.scheme);
    EXPECT_EQ(ParseEmitterFlagsKeyword(ctx(), c.value), c.flags);
    EXPECT_EQ(ParseClassKeyword(ctx(), c.value), c.cls);
  }
  const int32_t drawn = ParseKeySchemeKeyword(ctx(), "Random");
  EXPECT_GE(drawn, 0);
  EXPECT_LE(drawn, 7);
}

uint32_t g_count = 0, g_section = 0;
void DensityHook(rex::PPCContext& ctx, uint8_t*) {
  g_count = uint32_t(ctx.r[3]);
  g_section = uint32_t(ctx.r[25]);
  ctx.r[3] = 33;
}

TEST_F(SettingsTest, AMissingSectionGivesZerosAndTheHookStillSeesTheCount) {
  kSparkCountHook.Install(&DensityHook);
  const uint32_t s = Parse("[Mid]\nCount=80\n", "Low");
  kSparkCountHook.Install(nullptr);
  EXPECT_EQ(g_count, 0u);
  EXPECT_EQ(g_section, s);
  EXPECT_EQ(int32_t(At(s).sparkCount), 33);  // the hook's count is stored
  EXPECT_EQ(float(At(s).floatParam1), 0.0f);
  EXPECT_EQ(int32_t(At(s).keyScheme), 0);
  EXPECT_EQ(At(s).optionFlag, 0);
  EXPECT_EQ(int32_t(At(s).layer2Class), 0);
}

TEST_F(SettingsTest, KindAndStrengthChooseRecordAndSection) {
  // Each section's count names its record and section.
  for (uint32_t r = 0; r < 18; ++r) {
    for (uint32_t i = 0; i < 4; ++i) {
      memory().Write<int32_t>(image::Read(image::kFireworkSettingsGlobal) + 208 * r + 52 * i, int32_t(10 * r + i));
    }
  }
  // Threshold A is the higher one (the five-point grade's).
  ASSERT_TRUE(image::Lay(memory(), image::kSectionThresholdA, 0.8f));
  ASSERT_TRUE(image::Lay(memory(), image::kSectionThresholdB, 0.5f));
  struct Case {
    uint32_t kind, special;
    float strength;
    int32_t expected;
  } cases[] = {
      // The strongest hits take the third section, the weakest the first.
      {5, 0, 0.95f, 62},
      {5, 0, 0.6f, 61},
      {5, 0, 0.2f, 60},
      // On a threshold is not above it.
      {18, 0, 0.8f, 91},
      {18, 0, 0.5f, 90},
      {18, 0, 0.5000001f, 91},
      // The kind table's edges and the special flag's low byte.
      {1, 0, 0.9f, 2},
      {19, 0, 0.1f, 0},
      {2, 0x100, 0.6f, 1},
      {2, 1, 0.9f, 102},
      {12, 0, 0.0f / 0.0f, 120},  // not a number: the first section
  };
  const uint32_t dest = Block(kFireworkSectionSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.strength);
    EXPECT_EQ(SelectFireworkSettings(ctx(), dest, c.kind, 0, c.special, c.strength), dest);
    EXPECT_EQ(memory().Read<int32_t>(dest), c.expected);
  }
}

// The section follows the burst tier that the same hit records: low, mid
// and high give the first, second and third section.
TEST_F(SettingsTest, TheSectionFollowsTheBurstTier) {
  for (uint32_t i = 0; i < 3; ++i) {
    memory().Write<int32_t>(image::Read(image::kFireworkSettingsGlobal) + 52 * i, int32_t(i));
  }
  ASSERT_TRUE(image::Lay(memory(), image::kSectionThresholdA, 0.8f));
  ASSERT_TRUE(image::Lay(memory(), image::kSectionThresholdB, 0.5f));
  ASSERT_TRUE(image::Lay(memory(), image::kBurstTierLow, 10.0f));
  ASSERT_TRUE(image::Lay(memory(), image::kBurstTierMid, 20.0f));
  ASSERT_TRUE(image::Lay(memory(), image::kBurstTierHigh, 30.0f));
  const uint32_t dest = Block(kFireworkSectionSize);
  const uint32_t tier = game() + core::kGamePlayerBurstTier;
  for (float strength : {0.0f, 0.5f, 0.51f, 0.8f, 0.81f, 1.0f}) {
    SCOPED_TRACE(strength);
    PickBurstTier(ctx(), game(), 0, strength);
    SelectFireworkSettings(ctx(), dest, 2, 0, 0, strength);
    EXPECT_EQ(memory().Read<float>(tier), 10.0f * float(memory().Read<int32_t>(dest) + 1));
  }
}

TEST_F(SettingsTest, ClassValuesAndTheDifficultyFactor) {
  const float zero = image::Read(memory(), image::kClearedFieldFloat);
  const float one = image::Read(memory(), image::kConstOne);
  const float l1 = image::Read(memory(), image::kBurstTrailRadius);
  const float l3 = image::Read(memory(), image::kBurstLevelD);
  EXPECT_EQ(TokenFloatA(ctx(), 8), l1);
  EXPECT_EQ(TokenFloatB(ctx(), 8), l3);
  EXPECT_EQ(TokenFloatA(ctx(), 5), zero);
  EXPECT_EQ(TokenFloatB(ctx(), 5), one);
  EXPECT_EQ(TokenFloatB(ctx(), 10), zero);
  EXPECT_EQ(TokenFloatB(ctx(), uint32_t(-1)), zero);

  auto* setup = memory().View<core::GameSetup>(this->setup());
  setup->twoPlayerVariant = -1;
  setup->level = 1;
  EXPECT_EQ(TwoPlayerBurstFactor(ctx()), one);
  setup->twoPlayerVariant = 0;
  EXPECT_EQ(TwoPlayerBurstFactor(ctx()), image::Read(memory(), image::kTwoPlayerBurstScale1));
  setup->level = 7;
  EXPECT_EQ(TwoPlayerBurstFactor(ctx()), one);
}

}  // namespace
}  // namespace zt::guest::testing

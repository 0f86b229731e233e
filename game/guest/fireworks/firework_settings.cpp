/*
 * Loads firework settings files into records of four sections and hands out the section that fits
 * a burst. BuildFireworkSettings opens a file and has ParseFireworkSection turn each section's
 * thirteen values into numbers, keyword codes and flag bits. SelectFireworkSettings later maps a
 * kind to a record, picks a section by strength and copies it out, so the loaded records stay
 * unchanged. TwoPlayerBurstFactor, TokenFloatA and TokenFloatB turn the game setup and the stored
 * class numbers into floats.
 */
#include "game/guest/fireworks/firework_settings.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/ini_file.h"
#include "game/guest/image_data.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/hook.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::fireworks {

// Runs once for each section parsed from a file, with the count in r3 and the section's address in
// r25; what r3 holds afterwards is stored. The default count of an unreadable file does not pass
// through it.
rex::HookPoint kSparkCountHook{"spark count"};

namespace {

// Name i fills section i of a record, so the order decides which section a strength selects;
// CopySectionByStrength chooses among the first three.
constexpr std::array<const image::String*, 4> kSectionNames = {
    &image::kFireworkSectionName0, &image::kFireworkSectionName1, &image::kFireworkSectionName2,
    &image::kFireworkSectionName3};
// The position here is the index into `values` in ParseFireworkSection: 0 is the spark count, 1 to
// 3 the floats, 4 to 6 the scheme, flags and option, 7 to 9 the first layer and 10 to 12 the
// second.
constexpr std::array<const image::String*, 13> kKeys = {
    &image::kFireworkKey1,  &image::kFireworkKey2,  &image::kFireworkKey3, &image::kFireworkKey4,
    &image::kFireworkKey5,  &image::kFireworkKey6,  &image::kFireworkKey7, &image::kFireworkKey8,
    &image::kFireworkKey9,  &image::kFireworkKey10, &image::kFireworkKey11, &image::kFireworkKey12,
    &image::kFireworkKey13};
// Key-scheme keywords in test order with the scheme each gives; the last
// one draws a scheme.
constexpr std::array<const image::String*, 8> kSchemeKeywords = {
    &image::kKeySchemeKeyword1, &image::kKeySchemeKeyword2, &image::kKeySchemeKeyword3,
    &image::kKeySchemeKeyword4, &image::kKeySchemeKeyword5, &image::kKeySchemeKeyword6,
    &image::kKeySchemeKeyword7, &image::kKeySchemeKeyword8};
// Parallel to kSchemeKeywords and not in counting order: the fourth keyword gives 4, the fifth 5
// and the sixth 3.
constexpr std::array<int32_t, 8> kSchemeValues = {0, 1, 2, 4, 5, 3, 6, 7};
// A keyword's index plus one is its class, which in turn is a row of kClassPairs, so the two
// tables must keep the same order. The fifth keyword gives class 5, the pair {0, 2}.
constexpr std::array<const image::String*, 9> kClassKeywords = {
    &image::kClassKeyword1, &image::kClassKeyword2, &image::kClassKeyword3,
    &image::kClassKeyword4, &image::kClassKeyword5, &image::kClassKeyword6,
    &image::kClassKeyword7, &image::kClassKeyword8, &image::kClassKeyword9};
constexpr std::array<const image::String*, 3> kFlagBase = {
    &image::kEmitterFlagsKeyword1, &image::kEmitterFlagsKeyword2, &image::kEmitterFlagsKeyword3};
constexpr std::array<const image::String*, 3> kFlagModifier = {
    &image::kEmitterFlagsModifier1, &image::kEmitterFlagsModifier2, &image::kEmitterFlagsModifier3};

// A case-sensitive substring test: the keyword may stand anywhere in the value, with other text
// around it.
bool StringContains(rex::PPCContext& ctx, std::string_view value, const image::String& word) {
  return value.find(image::Read(*ctx.memory, word)) != std::string_view::npos;
}

// Index of the first keyword of `list` that `value` contains, or -1.
template <size_t N>
int FirstContained(rex::PPCContext& ctx, std::string_view value, const std::array<const image::String*, N>& list) {
  // The first match wins, so a keyword that contains another one has to stand before it in the
  // list.
  for (size_t i = 0; i < N; ++i) {
    if (StringContains(ctx, value, *list[i])) return int(i);
  }
  return -1;
}

// atoi and atof as the console's runtime reads them, over a host text. The
// runtime reads a number from its text's first characters only, so only
// those go on the guest stack: a value can be as long as its file, and
// would run past the thread's stack.
struct ConsoleText {
  rex::PPCContext& ctx;
  // Declared before `address`, which is initialised from it. The size adds the terminator and
  // rounds up to 16 bytes: 3 kept characters take 16 bytes, 16 take 32. The text is good only
  // while this object lives.
  rex::StackScope scope;
  uint32_t address;
  ConsoleText(rex::PPCContext& c, std::string_view text)
      : ctx(c),
        scope(c, uint32_t(std::min<size_t>(text.size(), console::kNumberTextLimit) + 1 + 15) & ~15u),
        address(scope.address()) {
    ctx.memory->WriteCString(address, text.substr(0, console::kNumberTextLimit));
  }
};

int32_t Atoi(rex::PPCContext& ctx, const std::string& text) {
  // A key that the section lacks arrives here as an empty text and counts as 0, without using the
  // guest stack.
  if (text.empty()) return 0;
  ConsoleText t(ctx, text);
  return console::CrtAtoi(ctx, t.address);
}

float Atof(rex::PPCContext& ctx, const std::string& text) {
  if (text.empty()) return 0.0f;
  ConsoleText t(ctx, text);
  return float(console::CrtAtof(ctx, t.address));
}

}  // namespace

// The ninth keyword is tested after the eight fixed ones and draws from 0 to 7, the same range as
// theirs. The draw happens while parsing, so the scheme then stays the same for each burst that
// uses the section. A value without a keyword gives 0, as the first keyword does.
int32_t ParseKeySchemeKeyword(rex::PPCContext& ctx, std::string_view value) {
  const int i = FirstContained(ctx, value, kSchemeKeywords);
  if (i >= 0) return kSchemeValues[size_t(i)];
  if (StringContains(ctx, value, image::kKeySchemeKeyword9)) return console::CrtRand(ctx) % 8;
  return 0;
}

// No match is -1, which becomes class 0.
int32_t ParseClassKeyword(rex::PPCContext& ctx, std::string_view value) {
  return FirstContained(ctx, value, kClassKeywords) + 1;
}

// At most one base bit and one modifier bit are set, each from the first match in its list. The
// second base with the third modifier gives 2 | 0x40 = 0x42; either part may be missing.
int32_t ParseEmitterFlagsKeyword(rex::PPCContext& ctx, std::string_view value) {
  constexpr int32_t kBase[] = {1, 2, 4};
  constexpr int32_t kModifier[] = {0x10, 0x20, 0x40};
  int32_t bits = 0;
  if (int i = FirstContained(ctx, value, kFlagBase); i >= 0) bits = kBase[i];
  if (int i = FirstContained(ctx, value, kFlagModifier); i >= 0) bits |= kModifier[i];
  return bits;
}

int32_t ParseOptionKeyword(rex::PPCContext& ctx, std::string_view value) {
  return StringContains(ctx, value, image::kOptionKeyword) ? 1 : 0;
}

void ParseFireworkSection(rex::PPCContext& ctx, uint32_t ini, uint32_t name, uint32_t section) {
  rex::Memory& m = *ctx.memory;
  const std::string section_name = console::StringRead(m, name);
  std::array<std::string, 13> values;
  for (size_t k = 0; k < kKeys.size(); ++k) {
    const uint32_t text = core::IniGetValue(ctx, ini, section_name, image::Read(m, *kKeys[k]));
    // Copied into host strings, so the later steps do not depend on the guest text. A key without
    // a value leaves its string empty, which parses to 0 in each of the fields.
    if (text != 0) values[k] = m.ReadCString(text);
  }

  // The density hook sees every converted count, 0 included, and may
  // replace it before it is stored.
  ctx.r[3] = uint32_t(Atoi(ctx, values[0]));
  // The hook finds its input in these registers, so whatever r3 and r25 held before the call is
  // lost.
  ctx.r[25] = section;
  kSparkCountHook.Run(ctx);
  const int32_t count = int32_t(uint32_t(ctx.r[3]));

  FireworkSection* s = m.View<FireworkSection>(section);
  s->sparkCount = count;
  s->floatParam1 = Atof(ctx, values[1]);
  s->floatParam2 = Atof(ctx, values[2]);
  s->floatParam3 = Atof(ctx, values[3]);
  const int32_t scheme = ParseKeySchemeKeyword(ctx, values[4]);
  const int32_t flags = ParseEmitterFlagsKeyword(ctx, values[5]);
  const int32_t option = ParseOptionKeyword(ctx, values[6]);
  const int32_t class1 = ParseClassKeyword(ctx, values[7]);
  const int32_t int1 = Atoi(ctx, values[8]);
  const float float1 = Atof(ctx, values[9]);
  const int32_t class2 = ParseClassKeyword(ctx, values[10]);
  const int32_t int2 = Atoi(ctx, values[11]);
  const float float2 = Atof(ctx, values[12]);
  s = m.View<FireworkSection>(section);
  s->keyScheme = scheme;
  s->emitterFlags = flags;
  s->optionFlag = uint8_t(option);
  s->layer1Class = class1;
  s->layer1IntParam = int1;
  s->layer1FloatParam = float1;
  s->layer2Class = class2;
  s->layer2IntParam = int2;
  s->layer2FloatParam = float2;
}

// `record` must have room for all the sections, laid end to end. A file that loads fills them from
// its text; otherwise the defaults below are written. The ini object is destroyed on both paths.
uint32_t BuildFireworkSettings(rex::PPCContext& ctx, uint32_t record, uint32_t name) {
  rex::Memory& m = *ctx.memory;
  rex::StackRecord<core::IniFile> ini(ctx);
  core::IniFileInit(ctx, ini.address());
  const uint32_t path = console::StringText(m, name);
  if (core::LoadIniFile(ctx, ini.address(), path)) {
    for (uint32_t i = 0; i < kSectionsPerRecord; ++i) {
      rex::StackRecord<console::PlatformString> section_name(ctx);
      console::StringInit(ctx, section_name.address());
      console::StringAssign(ctx, section_name.address(), image::Read(m, *kSectionNames[i]));
      ParseFireworkSection(ctx, ini.address(), section_name.address(), record + kFireworkSectionSize * i);
      console::StringDestroy(ctx, section_name.address());
    }
  } else {
    REX_CORE_WARN("[particles] firework settings file {} has a line that cannot be read; its four sections "
                  "take the default settings",
                  m.ReadCString(path));
    const float speed = image::Read(m, image::kFireworkDefaultSpeed);
    const float one = image::Read(m, image::kConstOne);
    for (uint32_t i = 0; i < kSectionsPerRecord; ++i) {
      FireworkSection* s = m.View<FireworkSection>(record + kFireworkSectionSize * i);
      // The same defaults go into each section, so after a failed load the strength makes no
      // difference to these fields.
      s->sparkCount = 50;
      s->floatParam1 = speed;
      s->floatParam3 = one;
      s->keyScheme = 0;
      s->emitterFlags = 0;
      s->layer1Class = 0;
      s->layer2Class = 0;
    }
  }
  core::IniFileDestroy(ctx, ini.address());
  return record;
}

// The strongest hits take the third section: above threshold A (the
// five-point grade's, the higher one) the third, above threshold B (the
// three-point grade's) the second, else the first, as the burst tier beside
// it reads the same two thresholds (PickBurstTier). A strength on a
// threshold is not above it; one that is not a number takes the first.
void CopySectionByStrength(rex::PPCContext& ctx, uint32_t dest, uint32_t record, float strength) {
  rex::Memory& m = *ctx.memory;
  uint32_t offset = 0;
  // The higher threshold has to be tested first: a strength above A is also above B and would
  // otherwise stop at the second section.
  if (strength > image::Read(m, image::kSectionThresholdA)) {
    offset = 2 * kFireworkSectionSize;
  } else if (strength > image::Read(m, image::kSectionThresholdB)) {
    offset = kFireworkSectionSize;
  }
  console::CrtMemcpy(ctx, dest, record + offset, kFireworkSectionSize);
}

// Kind 2 is the table's first entry: kind 5 reads index 3 and gives record 6, kind 18 gives record
// 9. A kind outside 2 to 18 falls back to record 0. Record 10 is absent from the table because
// SelectFireworkSettings keeps it for the special case.
uint32_t FireworkRecordOfKind(uint32_t kind) {
  constexpr uint32_t kRecords[17] = {0, 1, 2, 6, 7, 4, 3, 5, 8, 11, 12, 13, 16, 14, 15, 17, 9};
  return kind >= 2 && kind <= 18 ? kRecords[kind - 2] : 0;
}

uint32_t SelectFireworkSettings(rex::PPCContext& ctx, uint32_t dest, uint32_t kind, uint32_t, uint32_t special,
                                float strength) {
  constexpr uint32_t kSpecialRecord = 10;
  // Only the low byte of `special` counts, so 0x100 is not special. When it is set, the kind is
  // ignored.
  const uint32_t record = (special & 0xFF) == 0 ? FireworkRecordOfKind(kind) : kSpecialRecord;
  rex::StackRecord<FireworkSection> local(ctx);
  // Records lie 208 bytes apart, so record 10 starts at byte 2080. The table reaches up to record
  // 17, so at least 18 records must be loaded.
  CopySectionByStrength(ctx, local.address(), image::Read(image::kFireworkSettingsGlobal) + 208 * record, strength);
  console::CrtMemcpy(ctx, dest, local.address(), kFireworkSectionSize);
  return dest;
}

// A variant of -1 gives ConstOne whatever the level; otherwise levels 0 to 2 have their own scale
// and other levels give ConstOne too.
float TwoPlayerBurstFactor(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const auto* setup = m.View<core::GameSetup>(image::Read(image::kGameSetup));
  const float one = image::Read(m, image::kConstOne);
  if (setup->twoPlayerVariant == -1) return one;
  switch (int32_t(setup->level)) {
    case 0: return image::Read(m, image::kTwoPlayerBurstScale0);
    case 1: return image::Read(m, image::kTwoPlayerBurstScale1);
    case 2: return image::Read(m, image::kTwoPlayerBurstScale2);
    default: return one;
  }
}

namespace {

// Levels L0..L3 of the class pairs: (birth, death) for classes 0..9.
constexpr uint8_t kClassPairs[10][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 1},
                                        {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

// Level 1 reads kBurstTrailRadius, so changing that constant moves this level as well. Level 0 and
// unknown levels give the cleared-field float.
float ClassLevel(rex::PPCContext& ctx, uint8_t level) {
  const rex::Memory& m = *ctx.memory;
  switch (level) {
    case 1: return image::Read(m, image::kBurstTrailRadius);
    case 2: return image::Read(m, image::kConstOne);
    case 3: return image::Read(m, image::kBurstLevelD);
    default: return image::Read(m, image::kClearedFieldFloat);
  }
}

}  // namespace

// The birth half of the class pair, with TokenFloatB giving the death half: class 8 is {1, 3}, so
// level 1 here and level 3 there. The class is unsigned, so a negative stored number lands above 9
// and takes level 0.
float TokenFloatA(rex::PPCContext& ctx, uint32_t layer_class) {
  return ClassLevel(ctx, layer_class < 10 ? kClassPairs[layer_class][0] : 0);
}

float TokenFloatB(rex::PPCContext& ctx, uint32_t layer_class) {
  return ClassLevel(ctx, layer_class < 10 ? kClassPairs[layer_class][1] : 0);
}

}  // namespace zt::guest::fireworks

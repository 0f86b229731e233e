#pragma once
// The 18 firework settings records read from the game's settings files at
// start-up, four sections each, and the choice of one section per burst.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class HookPoint;
}  // namespace rex

namespace zt::guest::fireworks {

using rex::be;

// One section of a settings file (52 bytes); key k fills the field at
// offset 4 x (k - 1).
struct FireworkSection {
  be<int32_t> sparkCount;        // +0
  be<float> floatParam1;         // +4
  be<float> floatParam2;         // +8
  be<float> floatParam3;         // +12
  be<int32_t> keyScheme;         // +16: 0..7
  be<int32_t> emitterFlags;      // +20: 0, 1, 2 or 4 OR 0x10, 0x20 or 0x40
  uint8_t optionFlag;            // +24: 1 = double burst
  uint8_t pad25[3];              // never written
  be<int32_t> layer1Class;       // +28: 0..9
  be<int32_t> layer1IntParam;    // +32
  be<float> layer1FloatParam;    // +36
  be<int32_t> layer2Class;       // +40
  be<int32_t> layer2IntParam;    // +44
  be<float> layer2FloatParam;    // +48
};
static_assert(sizeof(FireworkSection) == 52);
static_assert(offsetof(FireworkSection, keyScheme) == 16);
static_assert(offsetof(FireworkSection, optionFlag) == 24);
static_assert(offsetof(FireworkSection, layer1Class) == 28);
static_assert(offsetof(FireworkSection, layer2FloatParam) == 48);

inline constexpr uint32_t kFireworkSectionSize = sizeof(FireworkSection);
inline constexpr uint32_t kSectionsPerRecord = 4;

// The particle-density hook: r3 the converted spark count (it may replace
// it), r25 the section being filled.
extern rex::HookPoint kSparkCountHook;

// Keyword readers: the first keyword of the reader's list that the value
// contains (exact, case-sensitive) decides.
int32_t ParseKeySchemeKeyword(rex::PPCContext& ctx, std::string_view value);
int32_t ParseClassKeyword(rex::PPCContext& ctx, std::string_view value);
int32_t ParseEmitterFlagsKeyword(rex::PPCContext& ctx, std::string_view value);
int32_t ParseOptionKeyword(rex::PPCContext& ctx, std::string_view value);

// Fills `section` from the ini section named by the platform string `name`.
void ParseFireworkSection(rex::PPCContext& ctx, uint32_t ini, uint32_t name, uint32_t section);
// (record, settings file name as a platform string): the four sections, or
// the defaults when the file has a line the reader cannot take. Gives the
// record.
uint32_t BuildFireworkSettings(rex::PPCContext& ctx, uint32_t record, uint32_t name);

// Copies the 52-byte section of `record` that the strength selects.
void CopySectionByStrength(rex::PPCContext& ctx, uint32_t dest, uint32_t record, float strength);
// The burst's section: the record of the kind (record 10 with `special`'s
// low byte set), the section by strength. Gives `dest`.
uint32_t SelectFireworkSettings(rex::PPCContext& ctx, uint32_t dest, uint32_t kind, uint32_t unused,
                                uint32_t special, float strength);
uint32_t FireworkRecordOfKind(uint32_t kind);
// The spark-count factor of the difficulty; one in a one-player game.
float TwoPlayerBurstFactor(rex::PPCContext& ctx);
// A layer class's values at birth and death (ten pairs of four levels; any
// other class, negative ones included, gives the zero level twice).
float TokenFloatA(rex::PPCContext& ctx, uint32_t layer_class);
float TokenFloatB(rex::PPCContext& ctx, uint32_t layer_class);

}  // namespace zt::guest::fireworks

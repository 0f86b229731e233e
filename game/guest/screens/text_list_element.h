#pragma once
// The text list (type 5): a text element that also throws up short-lived
// texts. An event of the trigger's name carrying the element's trigger id
// starts one of 16 records at the element's position, showing one of seven
// preset texts; each record flies off, shrinks and fades with its remaining
// life and goes back to the pool when its life runs out.
#include <cstddef>
#include <cstdint>

#include "console/crt/platform_list.h"
#include "game/guest/screens/sweep_text_element.h"
#include "game/guest/ui/ui_records.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

inline constexpr uint32_t kTextListRecordCount = 16;
inline constexpr uint32_t kTextListKindCount = 7;

struct TextListRecord {
  uint8_t kind;  // +0: 0..6 are drawn; a larger kind lives undrawn
  uint8_t pad1[3];
  be<float> life;    // +4: remaining
  Vector3 position;  // +8
  Vector3 velocity;  // +20
};
static_assert(sizeof(TextListRecord) == 32);
static_assert(offsetof(TextListRecord, life) == 4);
static_assert(offsetof(TextListRecord, position) == 8);
static_assert(offsetof(TextListRecord, velocity) == 20);

struct TextListElement {
  SweepTextElement text;     // +0
  uint8_t startedThisFrame;  // +764: cleared by the update
  uint8_t pad765[3];
  be<int32_t> trigger;                           // +768
  TextListRecord records[kTextListRecordCount];  // +772
  be<int32_t> kindTexts[kTextListKindCount];     // +1284: string-pool indexes
  UiQuadStyle kindTextures[kTextListKindCount];  // +1312
  Vector3 startVelocity;                         // +1424
  Vector3 velocityChange;                        // +1436: added per update
  be<float> fullLife;                            // +1448
  console::PlatformList freeList;                // +1452: record addresses
  console::PlatformList activeList;              // +1464: the newest first
};
static_assert(sizeof(TextListElement) == 1476);
static_assert(offsetof(TextListElement, startedThisFrame) == 764);
static_assert(offsetof(TextListElement, trigger) == 768);
static_assert(offsetof(TextListElement, records) == 772);
static_assert(offsetof(TextListElement, kindTexts) == 1284);
static_assert(offsetof(TextListElement, kindTextures) == 1312);
static_assert(offsetof(TextListElement, startVelocity) == 1424);
static_assert(offsetof(TextListElement, velocityChange) == 1436);
static_assert(offsetof(TextListElement, fullLife) == 1448);
static_assert(offsetof(TextListElement, freeList) == 1452);
static_assert(offsetof(TextListElement, activeList) == 1464);

// Slot 2: the trigger, the text element's fields, the motion, the pool and
// the seven kinds from the description table at the top of the script stack.
void ConfigureTextListElement(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Slot 4: starts a record for a matching event (at most one a frame).
void StartTextListRecord(rex::PPCContext& ctx, uint32_t element, uint32_t event);
// Slot 5: draws every active record of kind 0..6, the newest first.
void DrawTextListElement(rex::PPCContext& ctx, uint32_t element);
// Slot 3: moves, accelerates and ages the active records; a record whose
// life fell below zero goes back to the front of the free list.
void UpdateParticleList(rex::PPCContext& ctx, uint32_t element, float step);

void RegisterTextListFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui

#pragma once
// The note arrows: one per rocket in flight, kept in the play holder's
// arrow list; each frame an arrow follows its rocket, moves the rocket
// along its eased path from start to target and hands the player's
// presses to its note. ClearPlayList is declared with the gameplay's
// services.
#include <cstddef>
#include <cstdint>

#include "game/guest/gameplay/play_records.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/hook.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::gameplay {

// One arrow (136 bytes).
struct NoteArrow {
  be<uint32_t> rocket;   // +0: FlyingRocket, 0 until the launch links it
  be<uint32_t> note;     // +4: ScheduledRocket
  uint8_t live;          // +8
  uint8_t pad9[3];
  Point3 position;       // +12: the rocket's, at the last motion step
  be<uint32_t> colour;   // +24
  be<float> size;        // +28
  Point3 start;          // +32
  Point3 target;         // +44
  be<float> duration;    // +56
  be<float> frame[16];   // +60
  be<float> scale;       // +124
  be<uint32_t> words[2];  // +128
};
static_assert(sizeof(NoteArrow) == 136);
static_assert(offsetof(NoteArrow, live) == 8);
static_assert(offsetof(NoteArrow, position) == 12);
static_assert(offsetof(NoteArrow, colour) == 24);
static_assert(offsetof(NoteArrow, size) == 28);
static_assert(offsetof(NoteArrow, start) == 32);
static_assert(offsetof(NoteArrow, target) == 44);
static_assert(offsetof(NoteArrow, duration) == 56);
static_assert(offsetof(NoteArrow, frame) == 60);
static_assert(offsetof(NoteArrow, scale) == 124);

// Hooks inside the motion step. The motion hook gets t in f30 and the two
// eased fractions in f31 (across) and f11 (height) and may change those
// two. The lane hook gets the arrow in r31 and the new point at r1+80..+88
// (three floats), which it may rewrite.
extern rex::HookPoint kRocketMotionHook;
extern rex::HookPoint kArrowLaneHook;
inline constexpr uint32_t kArrowPointOffset = 80;

uint32_t CreateNoteArrow(rex::PPCContext& ctx, uint32_t list, uint32_t start, uint32_t target, uint32_t note,
                         float duration);
void NoteArrowConstruct(rex::PPCContext& ctx, uint32_t arrow, uint32_t start, uint32_t target, uint32_t note,
                        float duration);
void UpdateNoteArrows(rex::PPCContext& ctx, uint32_t list, float time);
// Reached through the table at the game's known address.
void ProjectNoteArrows(rex::PPCContext& ctx, uint32_t arrow, float time);
void JudgeArrowsByHeight(rex::PPCContext& ctx, uint32_t list);
// Frees the arrow and removes every node that holds it.
void ListDestroy(rex::PPCContext& ctx, uint32_t list, uint32_t arrow);

void RegisterNoteArrowFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::gameplay

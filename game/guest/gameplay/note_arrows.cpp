/*
 * Keeps a list of arrow records and flies the rockets they follow. Each update copies the rocket's
 * position into its arrow, moves the rocket along the path from start to target, and hands the
 * player's new presses to the note. In the one-player variant 3, presses wait until the whole list
 * has moved and are then matched by height on screen. The list owns its arrows: CreateNoteArrow
 * allocates and appends them, and ListDestroy and ClearPlayList free them along with their nodes.
 */
#include "game/guest/gameplay/note_arrows.h"

#include <cmath>

#include "console/crt/platform_list.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/scene/view_projection.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {

rex::HookPoint kRocketMotionHook{"rocket motion"};
rex::HookPoint kArrowLaneHook{"arrow lane"};

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// Chooses between the two ways of handing out presses. HandPresses and UpdateNoteArrows must both
// ask this, or a press would be handed out twice or not at all.
bool HeightOrderedPresses(const rex::Memory& m) {
  const core::GameSetup* s = SetupView(m);
  return s->playerCount == 1 && s->singlePlayerVariant == 3;
}

uint32_t Holder(const rex::Memory& m) { return GameView(m, image::Read(image::kGame))->playSession; }

float NewestSongTime(const rex::Memory& m) { return m.Read<float>(image::Read(image::kNewestSongTimeGlobal)); }

void Catch(rex::PPCContext& ctx, uint32_t note, uint32_t bits, uint32_t rocket) {
  rex::CallVirtual(ctx, note, kRocketCatchPressSlot, bits, rocket, NewestSongTime(*ctx.memory));
}

void FollowRocket(const rex::Memory& m, uint32_t arrow) {
  NoteArrow* a = m.View<NoteArrow>(arrow);
  // An arrow that is not live or has no rocket keeps its last position, colour and size.
  if (a->live == 0 || a->rocket == 0) return;
  a->position = m.View<FlyingRocket>(a->rocket)->position;
  a->colour = kOpaqueWhite;
  a->size = GameView(m, image::Read(image::kGame))->arrowScale * image::Read(m, image::kArrowSize);
}

// Moves the rocket to its point of the flight fraction.
void MoveRocket(rex::PPCContext& ctx, uint32_t arrow) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t rocket = m.View<NoteArrow>(arrow)->rocket;
  // The fraction of the flight: an age of 0.5 with a duration of 2 gives 0.25. The duration must
  // not be zero.
  const float t = m.View<FlyingRocket>(rocket)->age / m.View<NoteArrow>(arrow)->duration;
  float e1 = t, e2 = t;
  // The height is eased twice, because its power is applied to the eased fraction. With both
  // powers at 2, a fraction of 0.5 gives 0.25 for x and z and 0.0625 for y.
  if (m.Read<uint8_t>(image::Read(image::kLinearMotionByte)) == 0) {
    e1 = float(std::pow(double(t), ReadDouble(m, image::kArrowEasePower)));
    e2 = float(std::pow(double(e1), ReadDouble(m, image::kArrowHeightPower)));
  }
  // The hook gets the plain fraction in f30 and the eased ones in f31 and f11. Only the last two
  // are read back, so a change to f30 does not reach the code below.
  ctx.f[30] = t;
  ctx.f[31] = e1;
  ctx.f[11] = e2;
  kRocketMotionHook.Run(ctx);
  e1 = float(ctx.f[31]);
  e2 = float(ctx.f[11]);

  const NoteArrow* a = m.View<NoteArrow>(arrow);
  auto along = [](float s, float e, float f) { return std::fma(e - s, f, s); };
  const float x = along(a->start.x, a->target.x, e1);
  float y = along(a->start.y, a->target.y, e2);
  const float z = along(a->start.z, a->target.z, e1);
  // The point is placed in guest memory so that the projection and the lane hook can reach it by
  // address.
  rex::StackScope frame(ctx, 96);
  const uint32_t point = frame.address() + kArrowPointOffset;
  m.Write<float>(point, x);
  m.Write<float>(point + 4, y);
  m.Write<float>(point + 8, z);
  if (m.Read<uint8_t>(image::Read(image::kScreenLinearRiseByte)) != 0) {
    scene::Vec4 pv = scene::ProjectToView(ctx, point);
    const scene::Vec4 tv = scene::ProjectToView(ctx, arrow + offsetof(NoteArrow, target));
    const float c = image::Read(m, image::kArrowRiseOffset);
    // In view space the height rises evenly from c below the target up to the target. With a
    // target at 0.3, c of 1.2 and t of 0.5, it is -0.9 + 0.6 = -0.3. Only y is taken from the way
    // back, so x and z keep their eased values.
    pv[1] = (tv[1] - c) + c * t;
    y = scene::UnprojectFromView(ctx, pv)[1];
    m.Write<float>(point + 4, y);
  }
  ctx.r[31] = arrow;
  kArrowLaneHook.Run(ctx);
  // Read back from the frame because the lane hook may have moved the point.
  const Point3 p{m.Read<float>(point), m.Read<float>(point + 4), m.Read<float>(point + 8)};
  FlyingRocket* r = m.View<FlyingRocket>(rocket);
  // The velocity is the step since the last update, not a rate per second, so it must be taken
  // before the position is overwritten.
  r->velocity = {float(p.x) - float(r->position.x), float(p.y) - float(r->position.y),
                 float(p.z) - float(r->position.z)};
  r->position = p;
}

void HandPresses(rex::PPCContext& ctx, uint32_t arrow) {
  const rex::Memory& m = *ctx.memory;
  if (HeightOrderedPresses(m)) return;
  const uint32_t note = m.View<NoteArrow>(arrow)->note;
  if (note == 0) return;
  // The holder keeps the presses of players 0 and 1 only.
  const int32_t player = m.View<ScheduledRocket>(note)->player;
  if (player != 0 && player != 1) return;
  const uint32_t bits = m.View<PlayHolder>(Holder(m))->newPresses[player];
  const uint32_t rocket = m.View<NoteArrow>(arrow)->rocket;
  // Without timed presses the note is called only when a button is newly down. With them, it is
  // called on each update once the song has passed value88, even with no bits set.
  if (m.Read<uint8_t>(image::Read(image::kTimedPressMode)) == 0) {
    if (bits != 0) Catch(ctx, note, bits, rocket);
  } else if (GameView(m, image::Read(image::kGame))->songPosition > m.View<ScheduledRocket>(note)->value88) {
    Catch(ctx, note, bits, rocket);
  }
}

}  // namespace

uint32_t CreateNoteArrow(rex::PPCContext& ctx, uint32_t list, uint32_t start, uint32_t target, uint32_t note,
                         float duration) {
  const uint32_t arrow = console::OperatorNew(ctx, sizeof(NoteArrow));
  // A failed allocation returns 0 and leaves the list unchanged. The record is filled before it is
  // appended, so the list does not hold an unset arrow.
  if (arrow == 0) return 0;
  NoteArrowConstruct(ctx, arrow, start, target, note, duration);
  console::ListPushBack(ctx, list, arrow);
  return arrow;
}

void NoteArrowConstruct(rex::PPCContext& ctx, uint32_t arrow, uint32_t start, uint32_t target, uint32_t note,
                        float duration) {
  const rex::Memory& m = *ctx.memory;
  const float one = One(m), rest = Rest(m);
  NoteArrow* a = m.View<NoteArrow>(arrow);
  // With no rocket yet, ProjectNoteArrows passes the arrow by; the caller has to attach one before
  // it moves or takes presses.
  a->rocket = 0;
  a->note = note;
  a->live = 1;
  a->pad9[0] = a->pad9[1] = a->pad9[2] = 0;
  a->position = {0.0f, 0.0f, 0.0f};
  a->colour = 0;
  a->size = 0.0f;
  // The points are copied, so the caller's own may go away after this call.
  a->start = *m.View<Point3>(start);
  a->target = *m.View<Point3>(target);
  a->duration = duration;
  // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, which makes the frame an identity.
  for (int i = 0; i < 16; ++i) a->frame[i] = i % 5 == 0 ? one : rest;
  a->scale = one;
  a->words[0] = 0;
  a->words[1] = 0;
}

void UpdateNoteArrows(rex::PPCContext& ctx, uint32_t list, float time) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t end = console::ListEnd(m, list);
  for (uint32_t node = console::ListBegin(m, list); node != end;) {
    rex::Call<void>(ctx, image::Read(image::kProjectNoteArrows), console::ListValue(m, node), time);
    node = console::ListNext(m, node);
  }
  // Runs after the loop because it compares the heights of all rockets, which must have made this
  // update's move.
  if (HeightOrderedPresses(m)) JudgeArrowsByHeight(ctx, list);
}

void ProjectNoteArrows(rex::PPCContext& ctx, uint32_t arrow, float) {
  const rex::Memory& m = *ctx.memory;
  // Copied before the move below, so the arrow shows the place its rocket reached in the previous
  // update.
  FollowRocket(m, arrow);
  const uint32_t rocket = m.View<NoteArrow>(arrow)->rocket;
  if (rocket == 0) return;
  // Past phase 2 the rocket is no longer moved from here, but its note still receives presses.
  if (m.View<FlyingRocket>(rocket)->phase <= 2) MoveRocket(ctx, arrow);
  HandPresses(ctx, arrow);
}

void JudgeArrowsByHeight(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t game = image::Read(image::kGame);
  struct Kept {
    uint32_t arrow = 0;
    float height = 0;
  };
  const float rest = Rest(m);
  // By button value 0, 2, 4, 6, then the highest of them all.
  Kept kept[4] = {{0, rest}, {0, rest}, {0, rest}, {0, rest}};
  Kept highest{0, rest};
  const float bottom = image::Read(m, image::kArrowBandBottom), top = image::Read(m, image::kArrowBandTop);
  rex::StackScope screen(ctx, 16);
  const uint32_t end = console::ListEnd(m, list);
  for (uint32_t node = console::ListBegin(m, list); node != end; node = console::ListNext(m, node)) {
    const uint32_t arrow = console::ListValue(m, node);
    const uint32_t rocket = m.View<NoteArrow>(arrow)->rocket;
    if (rocket == 0) continue;
    ProjectPoint(ctx, screen.address(), game, rocket + offsetof(FlyingRocket, position), 0);
    const float y = m.Read<float>(screen.address() + 4);
    // The band is tested on the projected y, while the ranking below uses the rocket's height in
    // the world.
    if (!(bottom < y && y < top)) continue;
    const uint32_t value = m.View<FlyingRocket>(rocket)->noteValue;
    // Odd values and those above 6 are dropped, which keeps value / 2 inside the four entries.
    if (value > 6 || value % 2 != 0) continue;
    const float h = m.View<FlyingRocket>(rocket)->position.y;
    if (h > kept[value / 2].height) kept[value / 2] = {arrow, h};
    if (h > highest.height) highest = {arrow, h};
  }
  const uint32_t bits = m.View<PlayHolder>(Holder(m))->newPresses[0];
  // Button values 0, 2, 4 and 6 stand for bits 1, 2, 4 and 8 of the press word.
  auto bit_of = [](uint32_t value) { return 1u << (value / 2); };
  if (bits != 0) {
    bool unmatched = false;
    // A pressed button with no arrow of its own in the band goes to the highest arrow, under that
    // arrow's own bit. If button 2 is pressed and only arrows of value 4 are in the band, the
    // highest one's note is called with bit 4.
    for (uint32_t v = 0; v < 4; ++v) unmatched |= (bits & (1u << v)) != 0 && kept[v].arrow == 0;
    const uint32_t arrow = highest.arrow;
    if (unmatched && arrow != 0 && m.View<NoteArrow>(arrow)->note != 0) {
      const uint32_t rocket = m.View<NoteArrow>(arrow)->rocket;
      Catch(ctx, m.View<NoteArrow>(arrow)->note, bit_of(m.View<FlyingRocket>(rocket)->noteValue), rocket);
    }
  }
  // Each note gets just the bit of its own button, not the whole press word, and the calls go in
  // this fixed order.
  for (uint32_t value : {4u, 0u, 6u, 2u}) {
    const uint32_t arrow = kept[value / 2].arrow;
    if (arrow == 0 || (bits & bit_of(value)) == 0) continue;
    const uint32_t note = m.View<NoteArrow>(arrow)->note;
    if (note != 0) Catch(ctx, note, bit_of(value), m.View<NoteArrow>(arrow)->rocket);
  }
}

void ListDestroy(rex::PPCContext& ctx, uint32_t list, uint32_t arrow) {
  if (arrow != 0) console::OperatorDelete(ctx, arrow);
  // The record is already freed here, so its address may serve only as a value to look for. An
  // arrow of 0 skips the free but is still erased from the list.
  console::ListEraseAll(ctx, list, arrow);
}

void ClearPlayList(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  while (console::ListSize(m, list) != 0) {
    // Each pass takes the first node afresh, since the previous one is gone, and reads the arrow
    // from it before erasing it.
    const uint32_t first = console::ListBegin(m, list);
    const uint32_t arrow = console::ListValue(m, first);
    if (arrow != 0) console::OperatorDelete(ctx, arrow);
    console::CrtListErase(ctx, list, first);
  }
}

void RegisterNoteArrowFunctions(rex::FunctionTable& table) {
  // UpdateNoteArrows calls ProjectNoteArrows by this address, so registration must come before the
  // first update.
  RegisterEntry<&ProjectNoteArrows>(table, image::kProjectNoteArrows);
  RegisterEntry<&CreateNoteArrow>(table, image::kCreateNoteArrowEntry);
  RegisterEntry<&ListDestroy>(table, image::kListDestroyEntry);
}

}  // namespace zt::guest::gameplay

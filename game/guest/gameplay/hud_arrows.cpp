/*
 * Draws the note arrows of a list as textured quads that keep one size on screen. DrawHudList
 * walks the list and calls DrawHud for each arrow, which chooses a texture cell from button,
 * player and style, transforms the position to clip space and writes four vertices into the
 * command stream. Two hooks run on the way: one may change the width factor and the other sees the
 * transformed position, both through guest registers and the stack frame, so the register numbers
 * and offsets are part of the contract.
 */
#include "game/guest/gameplay/hud_arrows.h"

#include "console/crt/platform_list.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {

rex::HookPoint kHudAspectHook{"heads-up aspect"};
rex::HookPoint kArrowScreenPosHook{"arrow screen position"};

namespace {

constexpr uint32_t kProgressArrowStyle = 4;

float K(const rex::Memory& m, const image::Float& value) { return image::Read(m, value); }

// The column of the texture cell by the rocket's button value.
float CellColumn(const rex::Memory& m, uint8_t button) {
  // Button values 2, 6 and 4 have columns of their own; 0 and any other value share the one at the
  // rest value.
  switch (button) {
    case 2: return K(m, image::kHudCellWidth);
    case 6: return K(m, image::kPlayHalf);
    case 4: return K(m, image::kHudCellThirdColumn);
    default: return Rest(m);
  }
}

// The player whose row is drawn and the progress record of its style: in
// a one-player game the current profile's; otherwise the note's player,
// record 0 for an index outside 0..1.
struct Owner {
  int32_t player = 0;
  uint32_t record = 0;
};
Owner NoteOwner(const rex::Memory& m, uint32_t note) {
  // Without a note the owner is player 0 with record 0, which DrawHud does not read because it
  // tests the note again.
  if (note == 0) return {};
  if (SetupView(m)->playerCount == 1) return {0, CurrentProgressRecord(m)};
  const int32_t p = m.View<ScheduledRocket>(note)->player;
  return {p, core::ProgressRecordOfPlayer(uint32_t(p))};
}

}  // namespace

void DrawHudList(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t end = console::ListEnd(m, list);
  for (uint32_t node = console::ListBegin(m, list); node != end;) {
    rex::Call<void>(ctx, image::Read(image::kDrawHud), console::ListValue(m, node));
    // The link is read after the draw, so DrawHud must leave the arrow's node in the list.
    node = console::ListNext(m, node);
  }
}

void DrawHud(rex::PPCContext& ctx, uint32_t arrow) {
  const rex::Memory& m = *ctx.memory;
  const NoteArrow* a = m.View<NoteArrow>(arrow);
  // An arrow shows only while it is live and has a rocket, since the rocket supplies the button
  // and the note.
  if (a->rocket == 0 || a->live == 0) return;
  const FlyingRocket* rocket = m.View<FlyingRocket>(a->rocket);
  const uint8_t button = rocket->noteValue;
  const Owner owner = NoteOwner(m, rocket->scheduled);
  const uint32_t style = rocket->scheduled != 0 ? m.Read<uint32_t>(owner.record + kProgressArrowStyle) : 0;

  const float u0 = CellColumn(m, button);
  const float du = K(m, image::kHudCellWidth);
  const float dv = K(m, image::kHudCellHeight);
  float k = K(m, image::kArrowSizeFactor);
  float v0 = Rest(m);
  if (style == 1) {
    k = k * K(m, image::kHudStyle1Size);
    v0 = K(m, image::kHudStyle1Row);
  } else if (style == 2) {
    v0 = K(m, image::kHudStyle2Row);
  }
  // Each style has two rows, and player 0 uses the lower one. With a cell height of 0.25 and a
  // style row at 0.5, player 0 reads from 0.75 and player 1 from 0.5.
  if (owner.player == 0) v0 = v0 + dv;

  // The frame must hold the 16 bytes of the clip position at offset 80 and stay open until the
  // screen position hook has run.
  rex::StackScope frame(ctx, 112);
  const uint32_t clip = frame.address() + kHudClipOffset;
  const core::Game* g = GameView(m, image::Read(image::kGame));
  const scene::Vec4 position{{a->position.x, a->position.y, a->position.z, One(m)}};
  const scene::Vec4 c = scene::RowTimesMatrix(position, scene::Load(g->hudTransform));
  scene::StoreVector4(m, clip, c);

  const float w = c[3];
  // Multiplying by w cancels the later perspective divide, so distance does not shrink the arrow.
  // With w of 20, k of 0.1 and a half of 0.5, sy is 1 and comes out as 0.05 on screen.
  const float sy = w * k * image::Read(m, image::kPlayHalf);
  const uint32_t display = image::Read(image::kDisplayRecord);
  float sx;
  if (m.Read<uint8_t>(display) == 0) {
    sx = sy / m.Read<float>(display + image::kDisplayAspectOffset);
  } else {
    // The factor passes through f0 because the hook may replace it; only the value found there
    // afterwards is used.
    ctx.f[0] = double(K(m, image::kHudWideAspect));
    kHudAspectHook.Run(ctx);
    sx = sy * float(ctx.f[0]);
  }

  const uint32_t device = m.Read<uint32_t>(image::Read(image::kHudDevice));
  const uint32_t out = console::GfxDrawVertices(ctx, device, kQuadListPrimitive, 4, kHudVertexSize);
  // With no space returned, both the hook and the vertex writes are skipped, but the closing call
  // below still runs.
  if (out != 0) {
    ctx.r[31] = arrow;
    kArrowScreenPosHook.Run(ctx);
    struct Corner {
      float x, y, u, v;
    };
    // The corners go round the quad from bottom left to top left, top right and bottom right.
    // Texture v grows downwards, so the lower corners take v0 + dv.
    const Corner corners[4] = {{c[0] - sx, c[1] - sy, u0, v0 + dv},
                               {c[0] - sx, c[1] + sy, u0, v0},
                               {c[0] + sx, c[1] + sy, u0 + du, v0},
                               {c[0] + sx, c[1] - sy, u0 + du, v0 + dv}};
    const uint32_t colour = m.View<NoteArrow>(arrow)->colour;
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t v = out + i * kHudVertexSize;
      m.Write<float>(v, corners[i].x);
      m.Write<float>(v + 4, corners[i].y);
      // All four corners share the centre's z and w, which keeps the quad facing the camera.
      m.Write<float>(v + 8, c[2]);
      m.Write<float>(v + 12, w);
      m.Write<uint32_t>(v + 16, colour);
      m.Write<float>(v + 20, corners[i].u);
      m.Write<float>(v + 24, corners[i].v);
    }
  }
  console::GfxDrawPrologue(ctx, device);
}

void RegisterHudArrowFunctions(rex::FunctionTable& table) {
  // DrawHudList calls DrawHud by this address, so registration has to come before the first draw.
  RegisterEntry<&DrawHud>(table, image::kDrawHud);
  RegisterEntry<&DrawHudList>(table, image::kDrawHudListEntry);
}

}  // namespace zt::guest::gameplay

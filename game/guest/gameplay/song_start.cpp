#include "game/guest/gameplay/song_start.h"

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/rocket_update.h"

namespace zt::guest::gameplay {

uint32_t CreatePlayList(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  uint32_t node = console::OperatorNew(ctx, sizeof(PlayListNode));
  if (node != 0) {
    m.View<PlayListNode>(node)->next = node;
    m.View<PlayListNode>(node)->previous = node;
  }
  m.View<PlayList>(list)->sentinel = node;
  m.View<PlayList>(list)->count = 0;
  return list;
}

void ResetPlaySession(rex::PPCContext& ctx, uint32_t holder) {
  const rex::Memory& m = *ctx.memory;
  if (m.View<PlayHolder>(holder)->firstRocket != 0) DestroyScheduledRockets(ctx, holder);
  if (m.View<PlayHolder>(holder)->arrowList == 0) {
    uint32_t list = console::OperatorNew(ctx, sizeof(PlayList));
    m.View<PlayHolder>(holder)->arrowList = list != 0 ? CreatePlayList(ctx, list) : 0;
  }
  if (m.View<PlayHolder>(holder)->arrowList != 0) {
    CallEntry<&ClearPlayList>(ctx, image::kClearPlayListEntry, uint32_t(m.View<PlayHolder>(holder)->arrowList));
  }
  const float rest = Rest(m);
  m.Write<float>(image::Read(image::kNewestSongTimeGlobal), rest);
  m.Write<float>(image::Read(image::kPressWindowEnd), rest);
  m.Write<float>(image::Read(image::kPressWindowStart), rest);
  m.Write<uint32_t>(image::Read(image::kRocketConstructionGlobal), 0);
  m.Write<uint32_t>(image::Read(image::kLaunchCounterGlobal), 0);
  PlayHolder* h = m.View<PlayHolder>(holder);
  h->soundCountdown = rest;
  h->strayPresses[0] = 0;
  h->strayPresses[1] = 0;
}

}  // namespace zt::guest::gameplay

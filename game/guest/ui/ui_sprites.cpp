#include "game/guest/ui/ui_sprites.h"

#include "console/crt/runtime_library.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {

// Still to come with the sprites: the pool holds zeroed records, nothing
// moves or is drawn.
void UiSpritePoolInit(rex::PPCContext& ctx, uint32_t pool) {
  const uint32_t size = kUiSpriteCount * uint32_t(sizeof(UiSprite));
  const uint32_t array = console::OperatorNewArray(ctx, size);
  if (array != 0) ctx.memory->Fill(array, 0, size);
  ctx.memory->Write<uint32_t>(pool + kUiSpritePoolArray, array);
}
void UiSpriteConstruct(rex::PPCContext&, uint32_t) {}
void UpdateUiSprites(rex::PPCContext&, uint32_t, float) {}
void DrawUiSprites(rex::PPCContext&, uint32_t) {}
void ClearUiSprites(rex::PPCContext&, uint32_t) {}

}  // namespace zt::guest::ui

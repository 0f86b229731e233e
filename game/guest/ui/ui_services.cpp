#include "game/guest/ui/ui_services.h"

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

constexpr uint32_t kSpriteCount = 256;
constexpr uint32_t kSpriteSize = 16;
constexpr uint32_t kQuadCount = 512;
constexpr uint32_t kQuadSize = 16;

uint32_t NewZeroedArray(rex::PPCContext& ctx, uint32_t size) {
  uint32_t array = console::OperatorNewArray(ctx, size);
  ctx.memory->Fill(array, 0, size);
  return array;
}

}  // namespace

void UiFrame(rex::PPCContext&, uint32_t) {}
void UiRenderPassEntry(rex::PPCContext&, uint32_t) {}
void QueueUiEvent(rex::PPCContext&, uint32_t, uint32_t, float, float) {}
void CallGlobalScriptFunction(rex::PPCContext&, uint32_t, uint32_t) {}
void RegisterElementTypes(rex::PPCContext&, uint32_t) {}
void ElementListsDestroy(rex::PPCContext&, uint32_t) {}
void TextObjectsStaticInit(rex::PPCContext&, uint32_t) {}
void TextTablesDestroy(rex::PPCContext&, uint32_t) {}

void UiSpritePoolInit(rex::PPCContext& ctx, uint32_t pool) {
  ctx.memory->Write<uint32_t>(pool + kUiSpritePoolArray, NewZeroedArray(ctx, kSpriteCount * kSpriteSize));
}

void UiQuadListInit(rex::PPCContext& ctx, uint32_t list) {
  ctx.memory->Write<uint32_t>(list + kUiQuadListArray, NewZeroedArray(ctx, kQuadCount * kQuadSize));
  ctx.memory->Write<uint32_t>(list + 4, 0);  // count
  ctx.memory->Write<uint8_t>(list + kUiQuadListWide, 0);
}

void RegisterUiServices(rex::FunctionTable& table) {
  RegisterEntry<&UiFrame>(table, image::kUiFrame);
  RegisterEntry<&UiRenderPassEntry>(table, image::kUiRenderPassEntryEntry);
  RegisterEntry<&QueueUiEvent>(table, image::kQueueUiEventEntry);
  RegisterEntry<&CallGlobalScriptFunction>(table, image::kCallGlobalScriptFunctionEntry);
  RegisterEntry<&RegisterElementTypes>(table, image::kRegisterElementTypesEntry);
  RegisterEntry<&ElementListsDestroy>(table, image::kElementListsDestroyEntry);
  RegisterEntry<&TextObjectsStaticInit>(table, image::kTextObjectsStaticInitEntry);
  RegisterEntry<&TextTablesDestroy>(table, image::kTextTablesDestroyEntry);
  RegisterEntry<&UiSpritePoolInit>(table, image::kUiSpritePoolInitEntry);
  RegisterEntry<&UiQuadListInit>(table, image::kUiQuadListInitEntry);
  RegisterUiScriptEntries(table);
}

}  // namespace zt::guest::ui

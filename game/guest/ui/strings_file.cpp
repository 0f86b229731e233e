#include "game/guest/ui/strings_file.h"

#include "console/crt/runtime_library.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {

void StringPoolClear(rex::PPCContext& ctx, uint32_t pool) {
  rex::Memory& m = *ctx.memory;
  uint32_t count = m.View<StringPoolRecord>(pool)->count;
  for (uint32_t i = 0; i < count && i < kStringPoolEntries; ++i) {
    uint32_t text = m.View<StringPoolRecord>(pool)->texts[i];
    console::OperatorDeleteArray(ctx, text);
    m.View<StringPoolRecord>(pool)->texts[i] = 0;
  }
}

void LoadStringsFile(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state) {
  StringPoolRecord* p = ctx.memory->View<StringPoolRecord>(pool);
  p->count = 0;
  p->scriptState = script_state;
}

void LoadStringsFileForCatalogue(rex::PPCContext& /*ctx*/, uint32_t /*pool*/, uint32_t /*script_state*/,
                                 int32_t /*pack_id*/, uint32_t /*root*/) {}

void RegisterStringsFileFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kStringPoolClearEntry), &rex::Thunk<&StringPoolClear>);
  table.Register(image::Read(image::kLoadStringsFileEntry), &rex::Thunk<&LoadStringsFile>);
  table.Register(image::Read(image::kLoadStringsFileForCatalogueEntry), &rex::Thunk<&LoadStringsFileForCatalogue>);
}

}  // namespace zt::guest::ui

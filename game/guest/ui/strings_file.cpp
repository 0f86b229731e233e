#include "game/guest/ui/strings_file.h"

#include "console/crt/runtime_library.h"
#include "console/sys/system.h"
#include "game/guest/image_data_ui.h"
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

uint32_t GetPooledString(rex::PPCContext& ctx, uint32_t pool, int32_t index) {
  const StringPoolRecord* p = ctx.memory->View<StringPoolRecord>(pool);
  uint32_t i = static_cast<uint32_t>(index);
  if (i >= p->count || i >= kStringPoolEntries) return image::kStringsDefaultText.address;
  return p->texts[i];
}

uint32_t StringsFileLanguage(rex::PPCContext& ctx) {
  switch (console::SysGetConsoleLocale(ctx)) {
    case 3: return image::kStringsLanguage3.address;
    case 4: return image::kStringsLanguage4.address;
    case 5: return image::kStringsLanguage5.address;
    case 6: return image::kStringsLanguage6.address;
    default: return image::kStringsLanguageDefault.address;
  }
}

void LoadStringsFile(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state) {
  StringPoolRecord* p = ctx.memory->View<StringPoolRecord>(pool);
  p->count = 0;
  p->scriptState = script_state;
}

void LoadStringsFileForCatalogue(rex::PPCContext& /*ctx*/, uint32_t /*pool*/, uint32_t /*script_state*/,
                                 uint32_t /*pack*/, uint32_t /*root*/) {}

void RegisterStringsFileFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kGetPooledStringEntry), &rex::Thunk<&GetPooledString>);
  table.Register(image::Read(image::kStringsFileLanguageEntry), &rex::Thunk<&StringsFileLanguage>);
  table.Register(image::Read(image::kStringPoolClearEntry), &rex::Thunk<&StringPoolClear>);
  table.Register(image::Read(image::kLoadStringsFileEntry), &rex::Thunk<&LoadStringsFile>);
  table.Register(image::Read(image::kLoadStringsFileForCatalogueEntry), &rex::Thunk<&LoadStringsFileForCatalogue>);
}

}  // namespace zt::guest::ui

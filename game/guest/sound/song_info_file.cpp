#include "game/guest/sound/song_info_file.h"

#include "console/crt/runtime_library.h"
#include "game/guest/image_data.h"
#include "game/guest/ui/data_file.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

bool ReadWhole(rex::PPCContext& ctx, uint32_t path) {
  rex::StackRecord<ui::DataFile> file(ctx);
  ui::DataFileInit(ctx, file.address(), true);
  bool ok = ui::FileOpenForRead(ctx, file.address(), path);
  if (ok) {
    uint32_t size = file->size;
    uint32_t buffer = console::OperatorNewArray(ctx, size + 1);
    ok = ui::FileRead(ctx, file.address(), buffer, size);
    console::OperatorDeleteArray(ctx, buffer);
  }
  ui::FileObjectDestroy(ctx, file.address());
  return ok;
}

}  // namespace

uint32_t ParseSongInfoFile(rex::PPCContext& ctx, uint32_t /*records*/, uint32_t path1, uint32_t path2) {
  if (path1 == 0) return 1;
  if (!ReadWhole(ctx, path1)) return 0;
  if (path2 != 0 && !ReadWhole(ctx, path2)) return 0;
  return 1;
}

void RegisterSongInfoFileFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kParseSongInfoFileEntry), &rex::Thunk<&ParseSongInfoFile>);
}

}  // namespace zt::guest::sound

#include "game/guest/ui/data_file.h"

#include <algorithm>

#include "console/crt/runtime_library.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "game/guest/core/fatal_error.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

constexpr uint32_t kFileShareRead = 1;
constexpr uint32_t kFileAttributeNormal = 0x80;

uint32_t PathOf(uint32_t file) { return file + uint32_t(offsetof(DataFile, path)); }

}  // namespace

void DataFileInit(rex::PPCContext& ctx, uint32_t file, bool fail_fatally) {
  DataFile* f = ctx.memory->View<DataFile>(file);
  *f = DataFile{};
  console::StringInit(ctx, PathOf(file));
  ctx.memory->View<DataFile>(file)->failFatally = fail_fatally ? 1 : 0;
}

bool FileOpenForRead(rex::PPCContext& ctx, uint32_t file, uint32_t path) {
  uint32_t handle = console::SysCreateFile(ctx, path, console::kGenericRead, kFileShareRead, 0,
                                           console::kOpenExisting, kFileAttributeNormal, 0);
  // A file whose size cannot be had (or does not fit 32 bits) cannot be read either.
  uint32_t size = 0xFFFFFFFF;
  if (handle != console::kInvalidFileHandle) {
    rex::StackScope frame(ctx, 16);
    ctx.memory->Write<uint32_t>(frame.address(), 0);
    size = console::SysGetFileSize(ctx, handle, frame.address());
    if (ctx.memory->Read<uint32_t>(frame.address()) != 0) size = 0xFFFFFFFF;
    if (size == 0xFFFFFFFF) console::SysCloseHandle(ctx, handle);
  }
  DataFile* f = ctx.memory->View<DataFile>(file);
  if (size == 0xFFFFFFFF) {
    if (f->failFatally) core::FatalDiscError(ctx);
    return false;
  }
  f->handle = handle;
  f->size = size;
  f->position = 0;
  console::StringAssignCStr(ctx, PathOf(file), path);
  f = ctx.memory->View<DataFile>(file);
  f->open = 1;
  return true;
}

bool FileRead(rex::PPCContext& ctx, uint32_t file, uint32_t buffer, uint32_t count) {
  DataFile* f = ctx.memory->View<DataFile>(file);
  if (f->buffered) {
    uint32_t position = f->position;
    uint32_t size = f->size;
    uint32_t n = position < size ? std::min(count, size - position) : 0;
    if (n > 0) console::CrtMemcpy(ctx, buffer, f->buffer + position, n);
    ctx.memory->View<DataFile>(file)->position = position + n;
    return true;
  }
  rex::StackScope frame(ctx, 16);
  uint32_t count_out = frame.address();
  ctx.memory->Write<uint32_t>(count_out, 0);
  uint32_t ok = console::SysReadFile(ctx, f->handle, buffer, count, count_out, 0);
  f = ctx.memory->View<DataFile>(file);
  if (ok == 0) {
    if (f->failFatally) core::FatalDiscError(ctx);
    return false;
  }
  f->position = f->position + ctx.memory->Read<uint32_t>(count_out);
  return true;
}

void FileClose(rex::PPCContext& ctx, uint32_t file) {
  DataFile* f = ctx.memory->View<DataFile>(file);
  if (f->handle != 0 && f->handle != console::kInvalidFileHandle) console::SysCloseHandle(ctx, f->handle);
  f = ctx.memory->View<DataFile>(file);
  f->handle = 0;
  f->open = 0;
  if (f->buffered) {
    uint32_t buffer = f->buffer;
    f->buffer = 0;
    f->buffered = 0;
    console::OperatorDeleteArray(ctx, buffer);
  }
}

void FileObjectDestroy(rex::PPCContext& ctx, uint32_t file) {
  if (ctx.memory->View<DataFile>(file)->open) FileClose(ctx, file);
  console::StringDestroy(ctx, PathOf(file));
}

}  // namespace zt::guest::ui

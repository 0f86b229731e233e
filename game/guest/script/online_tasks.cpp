/*
 * Keeps a platform request's overlapped block in a guest-memory record, and supplies the guest
 * allocation, class table, handle and copy helpers used with it. The block's address goes to the
 * platform call; its first word then tells whether the request is still pending, and the result or
 * count is read after that. A pending request has to be cancelled before its record is freed, the
 * order DeleteLiveOverlapped keeps.
 */
#include "game/guest/script/online_tasks.h"

#include <vector>

#include "console/exports.h"
#include "game/guest/core/guest_call.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::script {
namespace {

namespace addr = console::addr;

// The block follows the class table word, so a record at 0x1000 has its block at 0x1004.
uint32_t Block(uint32_t record) { return record + uint32_t(offsetof(LiveOverlapped, block)); }

}  // namespace

void LiveOverlappedConstruct(rex::PPCContext& ctx, uint32_t record) {
  SetClassTable(ctx, record, image::kLiveOverlappedClassTable, image::kLiveOverlappedDeletingDtorEntry);
  ctx.memory->Fill(Block(record), 0, sizeof(rex::kernel::XOverlapped));
}

// Only puts the class table back; a pending request is not cancelled here, so LiveOverlappedCancel
// has to come first.
void LiveOverlappedDestruct(rex::PPCContext& ctx, uint32_t record) {
  ctx.memory->Write<uint32_t>(record, image::Read(image::kLiveOverlappedClassTable));
}

uint32_t LiveOverlappedDeletingDtor(rex::PPCContext& ctx, uint32_t record, uint32_t flags) {
  LiveOverlappedDestruct(ctx, record);
  if (flags & 1) GuestDelete(ctx, record);
  return record;
}

uint32_t LiveOverlappedPtr(rex::PPCContext&, uint32_t record) { return Block(record); }

uint32_t LiveOverlappedIsDone(rex::PPCContext& ctx, uint32_t record) {
  // A zeroed block also counts as done, so a new or cancelled record answers 1.
  return ctx.memory->Read<uint32_t>(Block(record)) != kOnlinePending ? 1 : 0;
}

uint32_t LiveOverlappedGetResult(rex::PPCContext& ctx, uint32_t record) {
  return Platform(ctx, addr::kSysGetOverlappedExtendedError, Block(record));
}

uint32_t LiveOverlappedTakeCount(rex::PPCContext& ctx, uint32_t record, uint32_t count_out) {
  rex::StackRecord<be<uint32_t>> count(ctx);
  // The last argument 0 asks for the result without waiting, so a request still pending gives a
  // non-zero code and a count of 0.
  const uint32_t result = Platform(ctx, addr::kSysGetOverlappedResult, Block(record), count.address(), 0u);
  const bool taken = result == kOnlineSuccess;
  ctx.memory->Write<uint32_t>(count_out, taken ? uint32_t(*count.get()) : 0u);
  return taken ? 1 : 0;
}

void LiveOverlappedCancel(rex::PPCContext& ctx, uint32_t record) {
  // The status has to be tested before the block is cleared: once zeroed it no longer reads 997
  // and the request would go on uncancelled.
  if (ctx.memory->Read<uint32_t>(Block(record)) == kOnlinePending) {
    Platform(ctx, addr::kSysCancelOverlapped, Block(record));
  }
  ctx.memory->Fill(Block(record), 0, sizeof(rex::kernel::XOverlapped));
}

uint32_t NewLiveOverlapped(rex::PPCContext& ctx) {
  const uint32_t record = GuestNew(ctx, sizeof(LiveOverlapped));
  if (record != 0) LiveOverlappedConstruct(ctx, record);
  return record;
}

void DeleteLiveOverlapped(rex::PPCContext& ctx, uint32_t record) {
  if (record == 0) return;
  LiveOverlappedCancel(ctx, record);
  // Slot 0 is the deleting destructor, and flag bit 0 makes it free the record as well.
  rex::CallVirtual(ctx, record, 0, 1u);
}

uint32_t GuestNew(rex::PPCContext& ctx, uint32_t size) { return Platform(ctx, addr::kOperatorNew, size); }
void GuestDelete(rex::PPCContext& ctx, uint32_t block) { Platform<void>(ctx, addr::kOperatorDelete, block); }
uint32_t GuestNewArray(rex::PPCContext& ctx, uint32_t size) { return Platform(ctx, addr::kOperatorNewArray, size); }
void GuestDeleteArray(rex::PPCContext& ctx, uint32_t block) {
  Platform<void>(ctx, addr::kOperatorDeleteArray, block);
}

void SetClassTable(rex::PPCContext& ctx, uint32_t object, const image::Address& table,
                   const image::Address& deleting_dtor) {
  // The slot is written on every construction, before the object points at the table, so a virtual
  // call through the object finds its destructor.
  ctx.memory->Write<uint32_t>(image::Read(table), image::Read(deleting_dtor));
  ctx.memory->Write<uint32_t>(object, image::Read(table));
}

void CloseEnumerator(rex::PPCContext& ctx, uint32_t handle_word) {
  const uint32_t handle = ctx.memory->Read<uint32_t>(handle_word);
  if (handle != 0 && handle != 0xFFFFFFFFu) Platform(ctx, addr::kSysCloseHandle, handle);
  // With the word at 0, a second call closes nothing.
  ctx.memory->Write<uint32_t>(handle_word, 0);
}

void CopyGuestBytes(rex::PPCContext& ctx, uint32_t destination, uint32_t source, uint32_t size) {
  // Going through a host buffer keeps the copy right even when the two ranges overlap.
  std::vector<uint8_t> bytes(size);
  ctx.memory->ReadBytes(source, bytes.data(), size);
  ctx.memory->WriteBytes(destination, bytes.data(), size);
}

void RegisterOnlineTasks(rex::FunctionTable& table) {
  // SetClassTable lays this same entry address in the table, so the virtual delete lands on the
  // function registered here.
  RegisterEntry<&LiveOverlappedDeletingDtor>(table, image::kLiveOverlappedDeletingDtorEntry);
}

}  // namespace zt::guest::script

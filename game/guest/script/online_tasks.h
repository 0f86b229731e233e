#pragma once
// The overlapped request record every online task carries, and the pieces
// the tasks share: their allocations through the console runtime, their
// class tables, and the platform calls they make by address. A request is
// started once with the record's block and polled every frame; nothing
// waits.
#include <cstddef>
#include <cstdint>

#include "game/guest/image_data.h"
#include "runtime/rex/kernel/overlapped.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::script {

using rex::be;

// Result codes of the online requests.
inline constexpr uint32_t kOnlineSuccess = 0;
inline constexpr uint32_t kOnlineNoMoreItems = 18;
inline constexpr uint32_t kOnlineBufferTooSmall = 122;
inline constexpr uint32_t kOnlineIncomplete = 996;
inline constexpr uint32_t kOnlinePending = 997;
inline constexpr uint32_t kOnlineNotSent = 1627;

// Sign-in states of the platform's user query.
inline constexpr uint32_t kSignedInOnline = 2;

struct LiveOverlapped {
  be<uint32_t> classTable;       // +0
  rex::kernel::XOverlapped block;  // +4
};
static_assert(sizeof(LiveOverlapped) == 32);
static_assert(offsetof(LiveOverlapped, block) == 4);

void LiveOverlappedConstruct(rex::PPCContext& ctx, uint32_t record);
void LiveOverlappedDestruct(rex::PPCContext& ctx, uint32_t record);
uint32_t LiveOverlappedDeletingDtor(rex::PPCContext& ctx, uint32_t record, uint32_t flags);
uint32_t LiveOverlappedPtr(rex::PPCContext& ctx, uint32_t record);
// 1 once the status word is no longer 997.
uint32_t LiveOverlappedIsDone(rex::PPCContext& ctx, uint32_t record);
// 996 while pending, then the extended result.
uint32_t LiveOverlappedGetResult(rex::PPCContext& ctx, uint32_t record);
// 1 with the count written when the request finished with 0; else 0 with 0
// written.
uint32_t LiveOverlappedTakeCount(rex::PPCContext& ctx, uint32_t record, uint32_t count_out);
// Cancels a pending request, then clears the block.
void LiveOverlappedCancel(rex::PPCContext& ctx, uint32_t record);

// --- shared pieces -------------------------------------------------------------

// A new LiveOverlapped, 0 without memory.
uint32_t NewLiveOverlapped(rex::PPCContext& ctx);
// Cancels and deletes the record through its class table (0 is ignored).
void DeleteLiveOverlapped(rex::PPCContext& ctx, uint32_t record);

// count x size, or 0xFFFFFFFF when it does not fit in 32 bits.
constexpr uint32_t GuardedSize(uint32_t count, uint32_t size) {
  const uint64_t bytes = uint64_t(count) * size;
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes);
}

// The console runtime's allocation operators by address.
uint32_t GuestNew(rex::PPCContext& ctx, uint32_t size);
void GuestDelete(rex::PPCContext& ctx, uint32_t block);
uint32_t GuestNewArray(rex::PPCContext& ctx, uint32_t size);
void GuestDeleteArray(rex::PPCContext& ctx, uint32_t block);

// Lays the class table's one slot (its deleting destructor) and stores the
// table in the object's word +0.
void SetClassTable(rex::PPCContext& ctx, uint32_t object, const image::Address& table,
                   const image::Address& deleting_dtor);

// A platform function by its console address.
template <typename R = uint32_t, rex::abi::Arg... Args>
R Platform(rex::PPCContext& ctx, uint32_t address, Args... args) {
  return rex::Call<R>(ctx, address, args...);
}

// Closes the enumerator handle in the word at `handle_word` unless it is 0
// or -1, and clears the word.
void CloseEnumerator(rex::PPCContext& ctx, uint32_t handle_word);

// Copies `size` bytes of console memory.
void CopyGuestBytes(rex::PPCContext& ctx, uint32_t destination, uint32_t source, uint32_t size);

void RegisterOnlineTasks(rex::FunctionTable& table);

}  // namespace zt::guest::script

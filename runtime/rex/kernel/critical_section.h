#pragma once
// Critical sections on the console's 28-byte records, recursive per owning
// thread. The record's fields stay truthful (lock count -1 when free, the
// recursion count and the owner's thread id) so game code may read them; a
// contended enter is a real wait.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"

namespace rex {
class Memory;
}

namespace rex::kernel {

struct XRtlCriticalSection {
  uint8_t type;            // +0 dispatcher header (kept zero but for type)
  uint8_t absolute;
  uint8_t size;
  uint8_t inserted;
  be<int32_t> signal_state;    // +4
  be<uint32_t> wait_list_head;  // +8
  be<uint32_t> wait_list_tail;  // +12
  be<int32_t> lock_count;       // +16: -1 when free
  be<int32_t> recursion_count;  // +20
  be<uint32_t> owning_thread;   // +24: thread id, 0 when free
};
static_assert(sizeof(XRtlCriticalSection) == 28);
static_assert(offsetof(XRtlCriticalSection, lock_count) == 16);
static_assert(offsetof(XRtlCriticalSection, recursion_count) == 20);
static_assert(offsetof(XRtlCriticalSection, owning_thread) == 24);

void RtlInitializeCriticalSection(const Memory& memory, uint32_t address);
void RtlEnterCriticalSection(const Memory& memory, uint32_t address);
bool RtlTryEnterCriticalSection(const Memory& memory, uint32_t address);
// Leaving a section the caller does not own is a reported GuestError and
// changes nothing.
void RtlLeaveCriticalSection(const Memory& memory, uint32_t address);

}  // namespace rex::kernel

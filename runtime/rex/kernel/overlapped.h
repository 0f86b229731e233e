#pragma once
// The console's 28-byte overlapped block of an asynchronous request: the
// status word reads kErrorIoPending until the request completes, then its
// result; completion writes the count and extended error first and signals
// the event named at +12.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"

namespace rex::kernel {

struct XOverlapped {
  be<uint32_t> result;              // +0 status: 997 pending, then the result
  be<uint32_t> length;              // +4 count of bytes or items
  be<uint32_t> context;             // +8
  be<uint32_t> event;               // +12 event handle, 0 for none
  be<uint32_t> completion_routine;  // +16
  be<uint32_t> completion_context;  // +20
  be<uint32_t> extended_error;      // +24
};
static_assert(sizeof(XOverlapped) == 28);
static_assert(offsetof(XOverlapped, length) == 4);
static_assert(offsetof(XOverlapped, event) == 12);
static_assert(offsetof(XOverlapped, extended_error) == 24);

}  // namespace rex::kernel

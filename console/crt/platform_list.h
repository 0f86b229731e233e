#pragma once
// The platform's list as the game's records hold it: a 12-byte object with
// the address of a 12-byte head node and the element count; nodes are
// doubly linked in a ring through the head and carry one 32-bit value (the
// game keeps record addresses in them). Nodes live on the guest heap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/rex/memory/be.h"

namespace rex {
class Memory;
struct PPCContext;
}  // namespace rex

namespace zt::console {

struct PlatformList {
  rex::be<uint32_t> proxy;  // +0: kept 0
  rex::be<uint32_t> head;   // +4: the head node; 0 once destroyed
  rex::be<uint32_t> size;   // +8
};
static_assert(sizeof(PlatformList) == 12);

struct PlatformListNode {
  rex::be<uint32_t> next;   // +0
  rex::be<uint32_t> prev;   // +4
  rex::be<uint32_t> value;  // +8 (unused in the head)
};
static_assert(sizeof(PlatformListNode) == 12);

// The most elements a list takes; one more is a reported GuestError.
inline constexpr uint32_t kMaxListSize = 0x3FFFFFFF;

// An empty list with its own head node.
void ListInit(rex::PPCContext& ctx, uint32_t list);
// Frees every node (the values are the caller's), the head node, and
// clears the head address.
void ListDestroy(rex::PPCContext& ctx, uint32_t list);
// Frees every node but the head.
void ListClear(rex::PPCContext& ctx, uint32_t list);
// A new node holding `value` before `node` (the head: at the end); the node.
uint32_t CrtListInsertNode(rex::PPCContext& ctx, uint32_t list, uint32_t node, uint32_t value);
uint32_t ListPushBack(rex::PPCContext& ctx, uint32_t list, uint32_t value);
uint32_t ListPushFront(rex::PPCContext& ctx, uint32_t list, uint32_t value);
// Unlinks and frees `node`; the node that followed it.
uint32_t CrtListErase(rex::PPCContext& ctx, uint32_t list, uint32_t node);
// Erases every node that holds `value`.
void ListEraseAll(rex::PPCContext& ctx, uint32_t list, uint32_t value);

uint32_t ListSize(const rex::Memory& memory, uint32_t list);
// The first node; the head (the end) when empty.
uint32_t ListBegin(const rex::Memory& memory, uint32_t list);
uint32_t ListEnd(const rex::Memory& memory, uint32_t list);
uint32_t ListNext(const rex::Memory& memory, uint32_t node);
uint32_t ListValue(const rex::Memory& memory, uint32_t node);
// The values in order.
std::vector<uint32_t> ListValues(const rex::Memory& memory, uint32_t list);

}  // namespace zt::console

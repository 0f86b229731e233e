/*
 * Keeps circular doubly linked lists of 32-bit values in console memory, addressed by guest
 * addresses. A head node without a value of its own closes the ring: its next is the first
 * element, its prev the last, and its address serves as the end. ListInit must come first, and
 * ListDestroy returns the list to the headless state that HeadOf rejects. Insertions go through
 * CrtListInsertNode and single removals through CrtListErase, which keep links and size in step.
 */
#include "console/crt/platform_list.h"

#include "console/crt/runtime_library.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

PlatformList* ListAt(const rex::Memory& memory, uint32_t list) { return memory.View<PlatformList>(list); }
PlatformListNode* NodeAt(const rex::Memory& memory, uint32_t node) { return memory.View<PlatformListNode>(node); }

// A head of 0 marks a destroyed list; throwing here stops the callers from following address 0 as
// a node.
uint32_t HeadOf(const rex::Memory& memory, uint32_t list) {
  uint32_t head = ListAt(memory, list)->head;
  if (head == 0) throw rex::GuestError("a platform list without its head node was used");
  return head;
}

}  // namespace

void ListInit(rex::PPCContext& ctx, uint32_t list) {
  uint32_t head = OperatorNew(ctx, sizeof(PlatformListNode));
  PlatformListNode* h = NodeAt(*ctx.memory, head);
  // An empty list is a head linked to itself, so inserting and erasing need no special case for
  // the ends.
  h->next = head;
  h->prev = head;
  h->value = 0;
  PlatformList* l = ListAt(*ctx.memory, list);
  l->proxy = 0;
  l->head = head;
  l->size = 0;
}

void ListClear(rex::PPCContext& ctx, uint32_t list) {
  uint32_t head = HeadOf(*ctx.memory, list);
  for (uint32_t node = NodeAt(*ctx.memory, head)->next; node != head;) {
    // The link is read before the node is freed, because its memory may not be used afterwards.
    uint32_t next = NodeAt(*ctx.memory, node)->next;
    OperatorDelete(ctx, node);
    node = next;
  }
  PlatformListNode* h = NodeAt(*ctx.memory, head);
  h->next = head;
  h->prev = head;
  ListAt(*ctx.memory, list)->size = 0;
}

void ListDestroy(rex::PPCContext& ctx, uint32_t list) {
  // Makes a second destroy of the same list harmless.
  if (ListAt(*ctx.memory, list)->head == 0) return;
  ListClear(ctx, list);
  OperatorDelete(ctx, ListAt(*ctx.memory, list)->head);
  ListAt(*ctx.memory, list)->head = 0;
}

// Links a new node in front of `node` and returns its address; passing the head appends. `node`
// must belong to `list`, since only that list's size is raised. In an empty list `node` and `prev`
// are both the head, and the two link writes then set its next and prev.
uint32_t CrtListInsertNode(rex::PPCContext& ctx, uint32_t list, uint32_t node, uint32_t value) {
  HeadOf(*ctx.memory, list);
  // Both checks come before the allocation, so a throw from them leaves no unlinked node behind.
  if (ListAt(*ctx.memory, list)->size >= kMaxListSize) throw rex::GuestError("a platform list is too long");
  uint32_t fresh = OperatorNew(ctx, sizeof(PlatformListNode));
  PlatformListNode* at = NodeAt(*ctx.memory, node);
  uint32_t prev = at->prev;
  PlatformListNode* n = NodeAt(*ctx.memory, fresh);
  n->next = node;
  n->prev = prev;
  n->value = value;
  NodeAt(*ctx.memory, prev)->next = fresh;
  at->prev = fresh;
  ListAt(*ctx.memory, list)->size += 1u;
  return fresh;
}

uint32_t ListPushBack(rex::PPCContext& ctx, uint32_t list, uint32_t value) {
  return CrtListInsertNode(ctx, list, HeadOf(*ctx.memory, list), value);
}

uint32_t ListPushFront(rex::PPCContext& ctx, uint32_t list, uint32_t value) {
  // In an empty list ListBegin gives the head itself, so this does the same as ListPushBack.
  return CrtListInsertNode(ctx, list, ListBegin(*ctx.memory, list), value);
}

// Returns the node after the erased one, which is the head when the last element goes, so a loop
// can continue from it. The head is refused because the ring cannot exist without it.
uint32_t CrtListErase(rex::PPCContext& ctx, uint32_t list, uint32_t node) {
  if (node == HeadOf(*ctx.memory, list)) throw rex::GuestError("the head node of a platform list was erased");
  PlatformListNode* n = NodeAt(*ctx.memory, node);
  uint32_t next = n->next;
  uint32_t prev = n->prev;
  NodeAt(*ctx.memory, prev)->next = next;
  NodeAt(*ctx.memory, next)->prev = prev;
  OperatorDelete(ctx, node);
  ListAt(*ctx.memory, list)->size -= 1u;
  return next;
}

void ListEraseAll(rex::PPCContext& ctx, uint32_t list, uint32_t value) {
  const uint32_t end = ListEnd(*ctx.memory, list);
  for (uint32_t node = ListBegin(*ctx.memory, list); node != end;) {
    // Steps on from the result of the erase, since the erased node's own link is gone. The head is
    // never freed, so `end` stays valid throughout.
    node = ListValue(*ctx.memory, node) == value ? CrtListErase(ctx, list, node) : ListNext(*ctx.memory, node);
  }
}

uint32_t ListSize(const rex::Memory& memory, uint32_t list) { return ListAt(memory, list)->size; }

uint32_t ListBegin(const rex::Memory& memory, uint32_t list) { return NodeAt(memory, HeadOf(memory, list))->next; }

uint32_t ListEnd(const rex::Memory& memory, uint32_t list) { return HeadOf(memory, list); }

uint32_t ListNext(const rex::Memory& memory, uint32_t node) { return NodeAt(memory, node)->next; }

uint32_t ListValue(const rex::Memory& memory, uint32_t node) { return NodeAt(memory, node)->value; }

// Gives a host copy in list order, so the caller can go through the values while the list itself
// changes.
std::vector<uint32_t> ListValues(const rex::Memory& memory, uint32_t list) {
  std::vector<uint32_t> values;
  uint32_t end = ListEnd(memory, list);
  for (uint32_t node = ListBegin(memory, list); node != end; node = ListNext(memory, node)) {
    values.push_back(ListValue(memory, node));
  }
  return values;
}

}  // namespace zt::console

/*
 * Reads and changes 28-byte string records in guest memory, where the capacity alone tells whether
 * the text sits in the record or in a heap block. Assignments and appends first build the new text
 * in host memory, then pass it to SetText, which makes room with Grow before writing the text and
 * its length. StringInit must set up a record before the other calls change it, since the capacity
 * decides which address is written or freed.
 */
#include "console/crt/platform_string.h"

#include <algorithm>

#include "console/crt/runtime_library.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

PlatformString* Record(const rex::Memory& memory, uint32_t s) { return memory.View<PlatformString>(s); }

bool OnHeap(const PlatformString& r) { return r.capacity > kStringInPlace; }

// The first four bytes of `text` are either characters or a big-endian heap address, depending on
// the capacity.
uint32_t TextAddress(uint32_t s, const PlatformString& r) {
  return OnHeap(r) ? rex::load_be<uint32_t>(r.text) : s + uint32_t(offsetof(PlatformString, text));
}

// Makes room for `needed` characters, keeping the text: capacities grow
// by half at least, and are always one less than a multiple of 16.
void Grow(rex::PPCContext& ctx, uint32_t s, uint32_t needed) {
  PlatformString* r = Record(*ctx.memory, s);
  uint32_t capacity = r->capacity;
  if (needed <= capacity) return;
  if (needed >= 0x7FFFFFF0u) throw rex::GuestError("a platform string cannot grow that large");
  // From capacity 15, a request for 20 gives max(20, 22) = 22, which the OR raises to 31, so the
  // block has 32 bytes with the terminator.
  uint32_t grown = std::max(needed, capacity + capacity / 2) | 15u;
  uint32_t block = OperatorNew(ctx, grown + 1);
  uint32_t length = r->length;
  // The old address has to be taken, and its block freed, before `text` and `capacity` are
  // overwritten, because both are needed to find it.
  uint32_t old = TextAddress(s, *r);
  ctx.memory->WriteBytes(block, ctx.memory->Translate(old, length + 1), length + 1);
  if (OnHeap(*r)) OperatorDelete(ctx, old);
  rex::store_be<uint32_t>(r->text, block);
  r->capacity = grown;
}

void SetText(rex::PPCContext& ctx, uint32_t s, std::string_view text) {
  Grow(ctx, s, uint32_t(text.size()));
  PlatformString* r = Record(*ctx.memory, s);
  // The address is looked up after Grow, which may have moved the text. A shorter text leaves the
  // capacity alone, so a heap block is kept for later use.
  ctx.memory->WriteCString(TextAddress(s, *r), text);
  r->length = uint32_t(text.size());
}

}  // namespace

// Overwrites the record without freeing anything, so a record that still owns a heap text must go
// through StringDestroy instead.
void StringInit(rex::PPCContext& ctx, uint32_t s) {
  PlatformString* r = Record(*ctx.memory, s);
  *r = PlatformString{};
  r->capacity = kStringInPlace;
}

void StringDestroy(rex::PPCContext& ctx, uint32_t s) {
  PlatformString* r = Record(*ctx.memory, s);
  if (OnHeap(*r)) OperatorDelete(ctx, TextAddress(s, *r));
  StringInit(ctx, s);
}

void StringAssign(rex::PPCContext& ctx, uint32_t s, std::string_view text) {
  SetText(ctx, s, std::string(text));  // a copy: the text may be the string's own
}

void StringAssignCStr(rex::PPCContext& ctx, uint32_t s, uint32_t text) {
  SetText(ctx, s, ctx.memory->ReadCString(text, 0x7FFFFFF0u));
}

void StringAssignPart(rex::PPCContext& ctx, uint32_t s, uint32_t from, uint32_t pos, uint32_t count) {
  std::string whole = StringRead(*ctx.memory, from);
  // A start equal to the length is accepted and gives an empty string.
  if (pos > whole.size()) throw rex::GuestError("a platform string part starts past the string's end");
  SetText(ctx, s, whole.substr(pos, count));
}

void StringAppend(rex::PPCContext& ctx, uint32_t s, std::string_view text) {
  std::string joined = StringRead(*ctx.memory, s);
  joined.append(text);
  SetText(ctx, s, joined);
}

void StringReserve(rex::PPCContext& ctx, uint32_t s, uint32_t capacity) { Grow(ctx, s, capacity); }

uint32_t StringText(const rex::Memory& memory, uint32_t s) { return TextAddress(s, *Record(memory, s)); }

uint32_t StringLength(const rex::Memory& memory, uint32_t s) { return Record(memory, s)->length; }

std::string StringRead(const rex::Memory& memory, uint32_t s) {
  const PlatformString* r = Record(memory, s);
  uint32_t length = r->length;
  std::string out(length, '\0');
  if (length != 0) memory.ReadBytes(TextAddress(s, *r), out.data(), length);
  return out;
}

uint32_t StringFind(const rex::Memory& memory, uint32_t s, std::string_view needle, uint32_t pos) {
  size_t at = StringRead(memory, s).find(needle, pos);
  return at == std::string::npos ? kStringNpos : uint32_t(at);
}

int StringCompare(const rex::Memory& memory, uint32_t s, std::string_view text) {
  int c = std::string_view(StringRead(memory, s)).compare(text);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace zt::console

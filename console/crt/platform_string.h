#pragma once
// The platform's string as the game's records hold it: 28 bytes, the text
// in place (15 characters and the terminator) while the capacity is 15,
// on the guest heap once it is larger. Operations take the console address
// of the record; texts are 8-bit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/rex/memory/be.h"

namespace rex {
class Memory;
struct PPCContext;
}  // namespace rex

namespace zt::console {

struct PlatformString {
  rex::be<uint32_t> proxy;     // +0: kept 0
  uint8_t text[16];            // +4: the text in place, or at +4 the address of the heap text
  rex::be<uint32_t> length;    // +20
  rex::be<uint32_t> capacity;  // +24: 15 while in place
};
static_assert(sizeof(PlatformString) == 28);
static_assert(offsetof(PlatformString, text) == 4);
static_assert(offsetof(PlatformString, length) == 20);
static_assert(offsetof(PlatformString, capacity) == 24);

inline constexpr uint32_t kStringInPlace = 15;
inline constexpr uint32_t kStringNpos = 0xFFFFFFFF;

// The empty string (capacity 15, length 0, first character 0).
void StringInit(rex::PPCContext& ctx, uint32_t s);
// Frees a heap text and leaves the string empty.
void StringDestroy(rex::PPCContext& ctx, uint32_t s);
void StringAssign(rex::PPCContext& ctx, uint32_t s, std::string_view text);
// From the zero-terminated text at `text`.
void StringAssignCStr(rex::PPCContext& ctx, uint32_t s, uint32_t text);
// Characters [pos, pos + count) of the string at `from` (count cut at its end).
void StringAssignPart(rex::PPCContext& ctx, uint32_t s, uint32_t from, uint32_t pos, uint32_t count = kStringNpos);
void StringAppend(rex::PPCContext& ctx, uint32_t s, std::string_view text);
// Room for `capacity` characters without changing the text.
void StringReserve(rex::PPCContext& ctx, uint32_t s, uint32_t capacity);

// The console address of the zero-terminated text.
uint32_t StringText(const rex::Memory& memory, uint32_t s);
uint32_t StringLength(const rex::Memory& memory, uint32_t s);
std::string StringRead(const rex::Memory& memory, uint32_t s);
// The first position of `needle` from `pos`, kStringNpos when none.
uint32_t StringFind(const rex::Memory& memory, uint32_t s, std::string_view needle, uint32_t pos = 0);
// Byte comparison: negative, 0 or positive.
int StringCompare(const rex::Memory& memory, uint32_t s, std::string_view text);

}  // namespace zt::console

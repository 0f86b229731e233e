#pragma once
// The object module's context: a console record that the module's owner
// allocates and fills before driving the module. It names the arena and the
// allocation callback that feeds it, the counters of the program graph, the
// listing text and the per-file limits.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"

namespace zt::guest::objects {

using rex::be;

// The listing text's buffer size; the text is never written past it.
inline constexpr uint32_t kModuleTextSize = 8192;

struct ModuleContext {
  be<uint32_t> arena;             // +0 the ModuleArena
  be<uint32_t> allocate;          // +4 allocate(user, size) -> address or 0
  be<uint32_t> user;              // +8 the callback's user word
  be<uint32_t> nodeSerial;        // +12 numbers the graph's nodes
  be<uint32_t> registerSerial;    // +16 numbers the registers
  be<uint32_t> registerIndex[4];  // +20 the register index counters A to D
  be<uint32_t> text;              // +36 the listing text's 8192-byte buffer
  be<uint32_t> textLength;        // +40 characters kept
  be<uint32_t> textAppends;       // +44 appends made, also those that added nothing
  be<uint32_t> errorCode;         // +48 the code of an abandoned operation
  be<uint32_t> limits;            // +52 the per-file limits record
  be<uint32_t> program;           // +56 the current program
  be<uint32_t> feederCounter;     // +60 numbers file-26/27 operands, counted down before each use
  be<uint32_t> baseCounter;       // +64 numbers the source nodes' base temporaries, counted down
  be<uint32_t> limitedCount;      // +68 limited registers made
  uint8_t inputNodeByte;          // +72 set: input registers make no input node
  uint8_t pad73[3];
  be<uint32_t> stateTable;   // +76 the ModuleStateTable the special registers ask
  be<uint32_t> stateObject;  // +80 its owner object; class slot 8 answers the result log
};
static_assert(sizeof(ModuleContext) == 84);
static_assert(offsetof(ModuleContext, allocate) == 4);
static_assert(offsetof(ModuleContext, user) == 8);
static_assert(offsetof(ModuleContext, nodeSerial) == 12);
static_assert(offsetof(ModuleContext, registerIndex) == 20);
static_assert(offsetof(ModuleContext, text) == 36);
static_assert(offsetof(ModuleContext, textLength) == 40);
static_assert(offsetof(ModuleContext, textAppends) == 44);
static_assert(offsetof(ModuleContext, errorCode) == 48);
static_assert(offsetof(ModuleContext, limits) == 52);
static_assert(offsetof(ModuleContext, program) == 56);
static_assert(offsetof(ModuleContext, feederCounter) == 60);
static_assert(offsetof(ModuleContext, baseCounter) == 64);
static_assert(offsetof(ModuleContext, inputNodeByte) == 72);
static_assert(offsetof(ModuleContext, stateObject) == 80);

}  // namespace zt::guest::objects

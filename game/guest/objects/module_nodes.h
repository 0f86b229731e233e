#pragma once
// The program graph's operation nodes: the 948-byte node record with its
// six operand slots, its base construction, the factories that the
// operation descriptor of a kind names, the makers of the nodes that
// registers introduce, and the class operations (counts, texts, the
// selector accessors and checked setters). Every node is an arena object
// with its arena's address in the word in front of it.
#include <cstddef>
#include <cstdint>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

using rex::be;

inline constexpr uint32_t kNodeSlots = 6;

// Node flags.
inline constexpr uint32_t kNodeLive = 0x1;
inline constexpr uint32_t kNodeValue = 0x2;  // held in the value array; the per-component destination form
inline constexpr uint32_t kNodeJoined = 0x18;
inline constexpr uint32_t kNodeFixedResult = 0x40;
inline constexpr uint32_t kNodeMapped = 0x80;  // result number through the register map

struct ModuleNode {
  be<uint32_t> classTable;             // +0
  be<uint32_t> next;                   // +4
  be<uint32_t> previous;               // +8
  be<uint32_t> reserved;               // +12
  be<uint32_t> resultCount;            // +16
  be<uint32_t> sourceCount;            // +20
  be<uint32_t> kind;                   // +24
  be<uint32_t> registers[kNodeSlots];  // +28 the ModuleRegister of each slot
  be<uint32_t> predicate;              // +52 0, or 2 / 3 predicated
  be<int32_t> numbers[kNodeSlots];     // +56 -1 unassigned
  be<uint32_t> files[kNodeSlots];      // +80 48 no file chosen
  be<uint32_t> extra[kNodeSlots];      // +104 fetch nodes: destination and source flag words
  uint8_t selectors[kNodeSlots][4];    // +128
  uint8_t negate[kNodeSlots];          // +152
  uint8_t flagBytes[kNodeSlots];       // +158
  uint8_t clamp;                       // +164
  uint8_t pad165[3];
  be<uint32_t> linked;               // +168
  be<uint32_t> secondLinked;         // +172 fetch nodes: the fetch constant index
  be<uint32_t> classWords[2];        // +176 fetch nodes: fetch slot, coordinate mode
  be<uint32_t> fetchSettings;        // +184 a ModuleFetchSettings
  be<uint32_t> offsets[kNodeSlots];  // +188 the operands' constant indexes
  be<uint32_t> serial;               // +212
  be<uint32_t> flags;                // +216
  be<uint32_t> producers[32];        // +220 only slots 0 to 5 are read
  be<uint32_t> spare;                // +348
  be<uint32_t> lanes[32][4];         // +352
  be<uint32_t> spareWords[4];        // +864
  be<uint32_t> word880;              // +880
  be<uint32_t> trailing[12];         // +884 the last four: key words of the sized sets
  be<uint32_t> defaultSelectors;     // +932
  be<uint32_t> block;                // +936 the owning ModuleBlock
  be<uint32_t> context;              // +940
  be<uint32_t> lastWord;             // +944
};
static_assert(sizeof(ModuleNode) == 948);
static_assert(offsetof(ModuleNode, registers) == 28);
static_assert(offsetof(ModuleNode, predicate) == 52);
static_assert(offsetof(ModuleNode, numbers) == 56);
static_assert(offsetof(ModuleNode, files) == 80);
static_assert(offsetof(ModuleNode, extra) == 104);
static_assert(offsetof(ModuleNode, selectors) == 128);
static_assert(offsetof(ModuleNode, negate) == 152);
static_assert(offsetof(ModuleNode, flagBytes) == 158);
static_assert(offsetof(ModuleNode, clamp) == 164);
static_assert(offsetof(ModuleNode, linked) == 168);
static_assert(offsetof(ModuleNode, secondLinked) == 172);
static_assert(offsetof(ModuleNode, classWords) == 176);
static_assert(offsetof(ModuleNode, fetchSettings) == 184);
static_assert(offsetof(ModuleNode, offsets) == 188);
static_assert(offsetof(ModuleNode, serial) == 212);
static_assert(offsetof(ModuleNode, flags) == 216);
static_assert(offsetof(ModuleNode, producers) == 220);
static_assert(offsetof(ModuleNode, lanes) == 352);
static_assert(offsetof(ModuleNode, trailing) == 884);
static_assert(offsetof(ModuleNode, defaultSelectors) == 932);
static_assert(offsetof(ModuleNode, block) == 936);
static_assert(offsetof(ModuleNode, context) == 940);

// A fetch node's fifteen settings: the first seven filter fields (3 and
// 7: from the fetch constant), then the rest; 12 to 14 the offsets.
struct ModuleFetchSettings {
  be<uint16_t> values[15];
};
static_assert(sizeof(ModuleFetchSettings) == 30);

// The node record at `node`.
inline ModuleNode* NodeAt(rex::PPCContext& ctx, uint32_t node) { return ctx.memory->View<ModuleNode>(node); }
// Whether slot `slot`'s four selectors are equal (slot checked by the
// caller).
inline bool SelectorsEqual(rex::PPCContext& ctx, uint32_t node, uint32_t slot) {
  const uint8_t* s = NodeAt(ctx, node)->selectors[slot];
  return s[0] == s[1] && s[1] == s[2] && s[2] == s[3];
}

// The console addresses of a graph function and of a class table.
constexpr uint32_t GraphFunctionAddress(image::GraphFunction f) {
  return image::Read(image::kModuleGraphFunctions) + 4 * uint32_t(f);
}
constexpr uint32_t NodeClassTable(image::NodeClass c) {
  return image::Read(image::kModuleNodeClassTables) + 4 * image::kNodeClassSlots * uint32_t(c);
}

// The kind's descriptor word 0 and its opcode; a kind past the tables is
// reported and reads 0.
uint32_t ModuleKindFlags(rex::PPCContext& ctx, uint32_t kind);
uint32_t ModuleKindOpcode(rex::PPCContext& ctx, uint32_t kind);
inline bool ModuleKindScalar(rex::PPCContext& ctx, uint32_t kind) {
  return (ModuleKindFlags(ctx, kind) & image::kDescriptorScalar) != 0;
}

uint32_t ModuleObjectBaseInit(rex::PPCContext& ctx, uint32_t node, uint32_t kind, uint32_t context);
void ModuleNodeInitOperands(rex::PPCContext& ctx, uint32_t node);
// The node its kind's factory makes, or 0 (a kind past the descriptors is
// reported).
uint32_t ModuleCreateNode(rex::PPCContext& ctx, uint32_t kind, uint32_t context);
// An arena object of `size` bytes after its owner word (the arena), from
// the context's arena; 0 when it has no room.
uint32_t ModuleAllocateObject(rex::PPCContext& ctx, uint32_t context, uint32_t size);
// The makers of the nodes that registers introduce: 0 when the arena has
// no room.
uint32_t ModuleMakeSourceNode48(rex::PPCContext& ctx, uint32_t context);
uint32_t ModuleMakeDefineNode117(rex::PPCContext& ctx, uint32_t reg, uint32_t context);
uint32_t ModuleMakeDefineNode118(rex::PPCContext& ctx, uint32_t reg, uint32_t context);
uint32_t ModuleMakeInputNode122(rex::PPCContext& ctx, uint32_t context);

// Class operations that other code calls directly.
uint32_t ModuleNodeSourceCount(rex::PPCContext& ctx, uint32_t node);  // through class slot 2
uint32_t ModuleNodeGetSelector(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t component);
// Stores the selector byte whatever its value; the checked setter refuses
// the values 4 and 5 (reported) and stores every other.
void ModuleNodeSetSelector(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t component, uint32_t value);
void ModuleNodeSetSelectorChecked(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t component, uint32_t value);
// Slot 0 to 5 and component 0 to 3 are checked (reported, nothing read or
// written past the node).
void ModuleNodeSetSelectors(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t word);
uint32_t ModuleNodeSelectorWord(rex::PPCContext& ctx, uint32_t node, uint32_t slot);

// The nodes' table functions: the factories and the class operations.
void RegisterNodeFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::objects

#pragma once
// The object module's only link to the game: its static type record,
// marked with the module's id, and its type node, linked to the record.
// Two of the game's global constructors set them up; nothing reads them.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::objects {

using rex::be;

struct ModuleTypeRecord {
  be<uint32_t> word0;       // +0
  be<uint32_t> node;        // +4 the ModuleTypeNode that registered the record
  be<uint32_t> descriptor;  // +8 bits 7 to 13 the id, bit 22 set
  be<uint32_t> words[7];    // +12
};
static_assert(sizeof(ModuleTypeRecord) == 40);
static_assert(offsetof(ModuleTypeRecord, node) == 4);
static_assert(offsetof(ModuleTypeRecord, descriptor) == 8);

struct ModuleTypeNode {
  be<uint32_t> flags;     // +0 bit 31: registered
  be<uint32_t> words[3];  // +4
  be<uint32_t> record;    // +16 the ModuleTypeRecord
};
static_assert(sizeof(ModuleTypeNode) == 20);
static_assert(offsetof(ModuleTypeNode, record) == 16);

inline constexpr uint32_t kModuleId = 113;
inline constexpr uint32_t kModuleDescriptorFlag = 0x400000;
inline constexpr uint32_t kModuleNodeRegistered = 0x80000000;

// Clears the record and stores the id's low seven bits with the flag.
void ModuleInitDescriptor(rex::PPCContext& ctx, uint32_t record, uint32_t id);
// Clears the node, marks it and links it and the record both ways; the
// node.
uint32_t ModuleRegisterNode(rex::PPCContext& ctx, uint32_t node, uint32_t record);

}  // namespace zt::guest::objects

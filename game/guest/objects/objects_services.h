#pragma once
// What the game core uses of the self-contained object module: its type
// record and node, built by two global constructors. The bodies here do
// the least the core relies on; the module's own work replaces them.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

struct ModuleTypeRecord {
  rex::be<uint32_t> id;         // +0: the 7-bit id with its flag (bit 7)
  rex::be<uint32_t> firstNode;  // +4
  uint8_t pad[8];
};
static_assert(sizeof(ModuleTypeRecord) == 16);

struct ModuleNode {
  rex::be<uint32_t> flags;  // +0: marked
  rex::be<uint32_t> type;   // +4: its type record
  rex::be<uint32_t> next;   // +8
  uint8_t pad[4];
};
static_assert(sizeof(ModuleNode) == 16);

inline constexpr uint32_t kModuleId = 113;

void ModuleInitDescriptor(rex::PPCContext& ctx, uint32_t type_record, uint32_t id);
void ModuleRegisterNode(rex::PPCContext& ctx, uint32_t node, uint32_t type_record);

void RegisterObjectsServices(rex::FunctionTable& table);

}  // namespace zt::guest::objects

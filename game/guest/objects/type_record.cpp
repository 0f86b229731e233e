/*
 * Fills in the module's type record and type node; ModuleInitDescriptor has to run before
 * ModuleRegisterNode, since its fill would wipe the record's link to the node.
 */
#include "game/guest/objects/type_record.h"

#include "runtime/rex/memory/memory.h"

namespace zt::guest::objects {

void ModuleInitDescriptor(rex::PPCContext& ctx, uint32_t record, uint32_t id) {
  ctx.memory->Fill(record, 0, sizeof(ModuleTypeRecord));
  // Id 113 is 0x71, which shifts to 0x3880 and gives 0x403880.
  ctx.memory->View<ModuleTypeRecord>(record)->descriptor = (id & 0x7F) << 7 | kModuleDescriptorFlag;
}

uint32_t ModuleRegisterNode(rex::PPCContext& ctx, uint32_t node, uint32_t record) {
  ctx.memory->Fill(node, 0, sizeof(ModuleTypeNode));
  ModuleTypeNode* n = ctx.memory->View<ModuleTypeNode>(node);
  n->record = record;
  n->flags = n->flags | kModuleNodeRegistered;
  ctx.memory->View<ModuleTypeRecord>(record)->node = node;
  return node;
}

}  // namespace zt::guest::objects

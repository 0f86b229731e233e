#include "game/guest/objects/objects_services.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::objects {

void ModuleInitDescriptor(rex::PPCContext& ctx, uint32_t type_record, uint32_t id) {
  ctx.memory->Fill(type_record, 0, sizeof(ModuleTypeRecord));
  ctx.memory->View<ModuleTypeRecord>(type_record)->id = (id & 0x7F) | 0x80;
}

void ModuleRegisterNode(rex::PPCContext& ctx, uint32_t node, uint32_t type_record) {
  ctx.memory->Fill(node, 0, sizeof(ModuleNode));
  ModuleNode* n = ctx.memory->View<ModuleNode>(node);
  ModuleTypeRecord* t = ctx.memory->View<ModuleTypeRecord>(type_record);
  n->flags = 1;
  n->type = type_record;
  n->next = uint32_t(t->firstNode);
  t->firstNode = node;
}

void RegisterObjectsServices(rex::FunctionTable& table) {
  RegisterEntry<&ModuleInitDescriptor>(table, image::kModuleInitDescriptorEntry);
  RegisterEntry<&ModuleRegisterNode>(table, image::kModuleRegisterNodeEntry);
}

}  // namespace zt::guest::objects

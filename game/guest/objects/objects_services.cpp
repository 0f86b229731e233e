/*
 * Fills the function table with the object module's handlers, so that a guest call to one of these
 * addresses reaches the C++ function registered for it; the graph's own functions are added group
 * by group by the Register functions of their files.
 */
#include "game/guest/objects/objects_services.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/objects/alu_encoding.h"
#include "game/guest/objects/fetch_encoding.h"
#include "game/guest/objects/measure_readers.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_registers.h"
#include "game/guest/objects/module_rules.h"
#include "game/guest/objects/module_state.h"
#include "game/guest/objects/move_encoding.h"
#include "game/guest/objects/node_operations.h"
#include "game/guest/objects/register_binding.h"
#include "game/guest/objects/special_registers.h"
#include "game/guest/objects/type_record.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {

void RegisterObjectsServices(rex::FunctionTable& table) {
  RegisterEntry<&ModuleInitDescriptor>(table, image::kModuleInitDescriptorEntry);
  RegisterEntry<&ModuleRegisterNode>(table, image::kModuleRegisterNodeEntry);
  // The address is read from the image at this moment, so the image must be readable before
  // registration. InitSpecialByState and DerivedCode later pass the same address on as the print
  // callback.
  table.Register(image::Read(image::kModuleTextAppendEntry), &ModuleTextAppendEntry);
  RegisterModuleRules(table);
  RegisterMeasureReaders(table);
  RegisterNodeFunctions(table);
  RegisterNodeOperations(table);
  RegisterRegisterFunctions(table);
  RegisterBindingFunctions(table);
  RegisterSpecialFunctions(table);
  RegisterAluFunctions(table);
  RegisterFetchFunctions(table);
  RegisterMoveFunctions(table);
}

}  // namespace zt::guest::objects

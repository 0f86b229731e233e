#include "game/guest/objects/objects_services.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/objects/measure_readers.h"
#include "game/guest/objects/module_rules.h"
#include "game/guest/objects/module_state.h"
#include "game/guest/objects/type_record.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {

void RegisterObjectsServices(rex::FunctionTable& table) {
  RegisterEntry<&ModuleInitDescriptor>(table, image::kModuleInitDescriptorEntry);
  RegisterEntry<&ModuleRegisterNode>(table, image::kModuleRegisterNodeEntry);
  table.Register(image::Read(image::kModuleTextAppendEntry), &ModuleTextAppendEntry);
  RegisterModuleRules(table);
  RegisterMeasureReaders(table);
}

}  // namespace zt::guest::objects

#include "game/guest/script/script_bindings.h"

namespace zt::guest::script {

std::span<const BindingModule> BindingModules() {
  static const BindingModule modules[] = {
      {&image::kElementModuleName, nullptr}, {&image::kGameModuleName, nullptr},
      {&image::kScreenModuleName, nullptr},  {&image::kUiModuleName, nullptr},
      {&image::kSystemModuleName, nullptr},  {&image::kOnlineModuleName, nullptr},
  };
  return modules;
}

}  // namespace zt::guest::script

#include "game/guest/ui/screen_manager.h"

namespace zt::guest::ui {

void RegisterUiScreenEntries(rex::FunctionTable&) {}

}  // namespace zt::guest::ui

#pragma once
// A console with the element registry built: creating elements of the real
// types by number, and a fake element type whose class table is a set of
// recorders (for the list passes).
#include <cstdint>
#include <string>
#include <vector>

#include "game/guest/image_data_ui.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {

class UiElementTest : public CoreTest {
 protected:
  uint32_t registry() const { return image::Read(image::kElementTypeRegistry); }
  uint32_t screen() const { return registry() + uint32_t(offsetof(ui::ElementTypeRegistry, screenList)); }
  uint32_t overlay() const { return registry() + uint32_t(offsetof(ui::ElementTypeRegistry, overlayList)); }
  ui::ElementTypeRegistry* reg() const { return memory().View<ui::ElementTypeRegistry>(registry()); }
  ui::UiElement* El(uint32_t element) const { return memory().View<ui::UiElement>(element); }
  ui::UiRoot* root() const { return memory().View<ui::UiRoot>(image::Read(image::kUiRootGlobal)); }
  void SetFrameStep(float step) {
    memory().View<ui::UiFrameTimer>(image::Read(image::kUiFrameTimer))->frameStep = step;
  }

  void Register() { ui::RegisterElementTypes(ctx(), registry()); }
  // An element of a real type, straight from its creator.
  uint32_t Create(int32_t type) {
    return rex::Call<uint32_t>(ctx(), image::Read(image::kElementCreators) + 4 * uint32_t(type));
  }
  uint32_t Slot(uint32_t element, uint32_t slot) const {
    return memory().Read<uint32_t>(memory().Read<uint32_t>(element) + 4 * slot);
  }
};

}  // namespace zt::guest::testing

#pragma once
// The text list's and the text page's tests: the script state with the
// element registry built, elements made by the element binding from a
// description, events handed to an element's event slot, and a recorder at
// DrawText that keeps what each call saw (arguments, the corner colours it
// was handed and the Font's transform).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {

struct PageDrawCall {
  uint32_t r[8];          // r3..r10
  uint32_t stack_word;    // the first stack slot (the texture words)
  float f[3];             // f1..f3: size, box width, line spacing
  uint8_t colours[4][4];  // the corner colours at r4 during the call
  float x, y;             // the Font's translation
};

class PagesTest : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
    ui::RegisterElementTypes(ctx(), image::Read(image::kElementTypeRegistry));
    Record(image::kDrawTextEntry, [this](rex::PPCContext& c) {
      PageDrawCall d{};
      for (int i = 0; i < 8; ++i) d.r[i] = uint32_t(c.r[3 + i]);
      d.stack_word = memory().Read<uint32_t>(uint32_t(c.r[1]) + 0x50 + 4);
      for (int i = 0; i < 3; ++i) d.f[i] = float(c.f[1 + i]);
      memory().ReadBytes(uint32_t(c.r[4]), d.colours, sizeof(d.colours));
      const ui::Font* f = memory().View<ui::Font>(image::Read(image::kFont));
      d.x = f->transform.m[3][0];
      d.y = f->transform.m[3][1];
      draws.push_back(d);
    });
  }

  // An element of `type` made by the script binding from `fields` (a table
  // body); 0 when the script failed.
  uint32_t Make(int32_t type, const std::string& fields) {
    if (Run("id = element.CreateElement({type = " + std::to_string(type) + ", " + fields + "})") != 0) return 0;
    return CallEntry<&ui::FindElementById>(ctx(), image::kFindElementByIdEntry,
                                           image::Read(image::kElementTypeRegistry), int32_t(Number("id")));
  }
  // A UiEvent on the heap.
  uint32_t Event(const std::string& name, float value1, float value2 = 0.0f) {
    const uint32_t e = Block(uint32_t(sizeof(ui::UiEvent)));
    ui::UiEvent* ev = memory().View<ui::UiEvent>(e);
    std::strncpy(ev->name, name.c_str(), sizeof(ev->name) - 1);
    ev->value1 = value1;
    ev->value2 = value2;
    return e;
  }
  void Send(uint32_t element, uint32_t event) { rex::CallVirtual<void>(ctx(), element, ui::kSlotEvent, event); }
  void Draw(uint32_t element) { rex::CallVirtual<void>(ctx(), element, ui::kSlotDraw); }
  void Update(uint32_t element, float step) { rex::CallVirtual<void>(ctx(), element, ui::kSlotUpdate, step); }
  void Delete(uint32_t element) { rex::CallVirtual<uint32_t>(ctx(), element, ui::kSlotDeletingDestruct, 1u); }

  std::vector<PageDrawCall> draws;
};

}  // namespace zt::guest::testing

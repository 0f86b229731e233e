/*
 * Scales each glyph of a laid-out text by a sine of its own phase and moves it so that it grows
 * about a chosen point. The nodes are changed in place, so a second pass over the same layout
 * would build on the first.
 */
#include <cmath>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/screens/sprite_elements.h"
#include "game/guest/screens/text_effects.h"
#include "game/guest/ui/font_records.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {

// The effect's glyph parameter is the pulse's amplitude, its glyph values
// the glyphs' phases.
void PulseQuadList(rex::PPCContext& ctx, uint32_t effect, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  const TextEffect* e = m.View<TextEffect>(effect);
  const float amplitude = e->glyphParameter;
  const float scale = image::Read(m, image::kPulsePhaseScale);
  const float one = image::Read(m, image::kSpritesOne);
  const float centre = image::Read(m, image::kPulseCentre);
  uint32_t node = m.View<TextNodeList>(list)->head;
  // Stops at the list's end or when the phases run out; later glyphs keep their size.
  for (uint32_t k = 0; node != 0 && k < kTextEffectGlyphs; ++k) {
    TextLayoutNode* n = m.View<TextLayoutNode>(node);
    const float s = float(std::sin(double(scale * float(e->glyphValues[k]))));
    const float factor = one + s * amplitude;
    // With s = 1 and amplitude 0.2 the factor is 1.2. A width of 10 becomes 12, and for a centre
    // of 0.5 x moves left by 10 * 0.2 * 0.5 = 1.
    const float grown = factor - one;
    const float w = n->width, h = n->height;
    n->x = float(n->x) - w * grown * centre;
    n->y = float(n->y) - h * grown * centre;
    n->width = w * factor;
    n->height = h * factor;
    node = n->next;
  }
}

void RegisterQuadPulseFunctions(rex::FunctionTable& table) {
  RegisterEntry<&PulseQuadList>(table, image::kPulseQuadListEntry);
}

}  // namespace zt::guest::ui

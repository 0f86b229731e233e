/*
 * Scrolls a page of tagged text lines through an element and fades them at its upper and lower
 * ends. Configuration sets the sizes, the looks and the starting scroll; events then alter the
 * speed, and the update turns that speed into scroll and puts the resting speed back. Drawing lays
 * out all the lines from the current scroll on every call, taking them from a global holder rather
 * than from the element. It also writes state: once the page has run out past the top, it sets the
 * scroll for the next round.
 */
#include "game/guest/screens/text_page.h"

#include <cmath>
#include <cstring>
#include <string>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/selector_element.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

TextPageElement* View(rex::PPCContext& ctx, uint32_t element) { return ctx.memory->View<TextPageElement>(element); }

uint32_t At(uint32_t element, size_t offset) { return element + uint32_t(offset); }

// The description's keys, out of the image before Lua is entered.
struct PageKeys {
  TableKey face, body_size, heading_size, body_look, heading_look;
};

// The initialisers follow the field order of PageKeys; all five have one type, so a swap would
// compile and read the wrong keys.
PageKeys LoadPageKeys(const rex::Memory& m) {
  return {KeyOf(m, image::kTextPageKeyFace),        KeyOf(m, image::kTextPageKeyBodySize),
          KeyOf(m, image::kTextPageKeyHeadingSize), KeyOf(m, image::kTextPageKeyBodyLook),
          KeyOf(m, image::kTextPageKeyHeadingLook)};
}

// The comparison stops at the size of the event's name field, so a name that fills the field needs
// no terminator.
bool IsEvent(const rex::Memory& m, const UiEvent& event, const image::String& name) {
  const std::string text = image::Read(m, name);
  return strncmp(event.name, text.c_str(), sizeof(event.name)) == 0;
}

// The fade's constants and the colour-byte scale.
struct Fade {
  float zero, one, scale, factor, top_band_end, bottom_band_start;

  float Clamp(float v) const { return v < zero ? zero : (v > one ? one : v); }
  // The low byte of trunc(clamp(distance x factor) x scale).
  uint32_t Level(float distance) const {
    // The clamp comes before the scale, so distances below zero give the lowest level and long
    // ones the full scale. The cut to a byte is left to the callers.
    const float level = Clamp(distance * factor) * scale;
    return uint32_t(script::SaturatingInt(level));
  }
};

}  // namespace

// Adds nothing of its own: this entry and the styled-text one lead to the same configuration.
void ImpulseElementConfigureEntry(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  CallEntry<&ConfigureStyledTextElement>(ctx, image::kConfigureStyledTextElementEntry, element, state);
}

// Lua errors can cross this frame (the table glue runs in the creating
// script): it holds only trivially destructible values, and gives the
// guest stack back by hand (after an error the enclosing entry does).
void ConfigureStyledTextElement(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  const PageKeys keys = LoadPageKeys(m);
  script::GetTableNumberField(ctx, state, keys.face.text, At(element, offsetof(TextPageElement, face)));
  script::GetTableFloatField(ctx, state, keys.body_size.text, At(element, offsetof(TextPageElement, bodySize)));
  script::GetTableFloatField(ctx, state, keys.heading_size.text, At(element, offsetof(TextPageElement, headingSize)));
  // The looks share the selector's reader (a texture style and four colours).
  ReadTextLook(ctx, At(element, offsetof(TextPageElement, bodyLook)), state, keys.body_look.text);
  ReadTextLook(ctx, At(element, offsetof(TextPageElement, headingLook)), state, keys.heading_look.text);
  TextPageElement* e = View(ctx, element);
  // Set after the table reads, so a configured page starts from these values whatever the
  // description holds.
  e->scroll = image::Read(m, image::kPagesZero);
  e->speed = image::Read(m, image::kTextPageRestingSpeed);
}

// Uses the speed, then resets it, so an event's effect lasts for one update. At speed 30 and step
// 0.5 a scroll of 100 becomes 115.
void UpdateTextPageScroll(rex::PPCContext& ctx, uint32_t element, float step) {
  TextPageElement* e = View(ctx, element);
  e->scroll = std::fmaf(step, float(e->speed), float(e->scroll));
  e->speed = image::Read(*ctx.memory, image::kTextPageRestingSpeed);
}

// Works on the speed the next update will use. Pushes before that update add up, a stop discards
// those before it, and a push after a stop counts from 0. To hold the page still, a stop has to
// arrive before each update.
void HandleImpulseEvent(rex::PPCContext& ctx, uint32_t element, uint32_t event) {
  const rex::Memory& m = *ctx.memory;
  const UiEvent& ev = *m.View<UiEvent>(event);
  TextPageElement* e = View(ctx, element);
  if (IsEvent(m, ev, image::kTextPagePushEvent)) {
    e->speed = float(e->speed) + image::Read(m, image::kTextPagePushStep);
  } else if (IsEvent(m, ev, image::kTextPageStopEvent)) {
    e->speed = 0.0f;
  }
}

void DrawTextPage(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  const TextLinesHolder* holder = m.View<TextLinesHolder>(image::Read(image::kScreensTextLinesGlobal));
  const uint32_t count = holder->count;
  const uint32_t lines = holder->lines;
  const uint32_t font = image::Read(image::kFont);
  const scene::Unit u = scene::ReadUnit(m);
  const Fade fade{image::Read(m, image::kPagesZero),          image::Read(m, image::kPagesOne),
                  image::Read(m, image::kPagesColourScale),   image::Read(m, image::kTextPageFadeFactor),
                  image::Read(m, image::kTextPageTopBandEnd), image::Read(m, image::kTextPageBottomBandStart)};
  const float spacing = image::Read(m, image::kPagesLineSpacing);

  TextPageElement* e = View(ctx, element);
  const float top = e->base.position.y;
  const float height = e->base.size.y;
  const float body_gap = height * image::Read(m, image::kTextPageBodyGap);
  const float heading_gap = height * image::Read(m, image::kPagesHeadingGap);
  // y grows down the page, so a larger scroll moves the lines up.
  float y = top - float(e->scroll);

  // Room for four corners of 4 bytes. The fade is written to this copy, refilled for each line, so
  // the element's own colours stay unchanged.
  rex::StackScope colours(ctx, 16);
  for (uint32_t i = 0; i < count && lines != 0; ++i) {
    const TextLine line = *m.View<TextLine>(lines + uint32_t(sizeof(TextLine)) * i);
    e = View(ctx, element);
    m.WriteBytes(colours.address(), e->base.colours, sizeof(e->base.colours));
    uint32_t texture = At(element, offsetof(UiElement, textureFlags));
    float size = height;
    if (line.tag == kLineTagBody) {
      size = e->bodySize;
      texture = At(element, offsetof(TextPageElement, bodyLook));
      // The first line gets no body gap, whereas a heading gets its gap even there. A plain line
      // has no gap and keeps the element's height and texture.
      if (i > 0) y += body_gap;
    } else if (line.tag == kLineTagHeading) {
      y += heading_gap;
      size = e->headingSize;
      texture = At(element, offsetof(TextPageElement, headingLook));
    }

    uint8_t upper, lower;
    // Near the top each edge fades by its own distance from the element's top, so a line can be
    // dark above and lit below. The band's end is compared with y itself, not with that distance.
    if (y < fade.top_band_end) {
      upper = uint8_t(fade.Level(y - top));
      const float bottom = y + size;
      lower = uint8_t(fade.Level(bottom - top));
    } else {
      // Below the top band both edges share one inverted level: 200 past the bottom band's start
      // becomes 55. Before that start the distance is negative, the level clamps to 0, and its
      // inverse is 255.
      upper = lower = uint8_t(~fade.Level(y - fade.bottom_band_start));
    }
    for (uint32_t corner = 0; corner < 4; ++corner) {
      // Corners 0 and 1 take the upper edge's level, 2 and 3 the lower's; byte 0 of each keeps the
      // element's value.
      const uint8_t level = corner < 2 ? upper : lower;
      for (uint32_t channel = 1; channel < 4; ++channel)
        m.Write<uint8_t>(colours.address() + 4 * corner + channel, level);
    }

    // A line dark at both edges is not drawn, but y still advances below, so the later lines and
    // the end test keep their places.
    if (upper != 0 || lower != 0) {
      const scene::Vec3 at{float(e->base.position.x), y, float(e->base.position.z)};
      const scene::Mat4 placed = scene::TranslateLocal(scene::Load(e->base.local), at, u);
      scene::Store4x3(m.View<Font>(font)->transform, scene::MultiplyAffine(placed, scene::Load(e->base.second), u));
      // The returned handle goes to DrawText as its text number, so the text must be prepared
      // before that call.
      const int32_t handle = CallEntry<&FontPrepareText>(ctx, image::kFontPrepareTextEntry, font,
                                                         image::kPagesLineFormat.address, uint32_t(line.text));
      e = View(ctx, element);
      CallEntry<&DrawText>(ctx, image::kDrawTextEntry, font, colours.address(), handle, e->base.anchor, e->face, 0u,
                           texture, -1, texture, size, float(e->base.size.x), spacing);
    }
    y += size;
  }
  e = View(ctx, element);
  // y is now the end of the last line. With top 100 and body size 20, the page restarts at y = 79
  // but not at 80. The new scroll shows from the next draw on. With no lines, this happens once
  // the scroll exceeds the body size.
  if (top > y + float(e->bodySize)) e->scroll = image::Read(m, image::kTextPageRestartScroll);
}

void RegisterTextPageFunctions(rex::FunctionTable& table) {
  RegisterEntry<&ImpulseElementConfigureEntry>(table, image::kImpulseElementConfigureEntry);
  RegisterEntry<&ConfigureStyledTextElement>(table, image::kConfigureStyledTextElementEntry);
  RegisterEntry<&UpdateTextPageScroll>(table, image::kUpdateTextPageScrollEntry);
  RegisterEntry<&HandleImpulseEvent>(table, image::kHandleImpulseEventEntry);
  RegisterEntry<&DrawTextPage>(table, image::kDrawTextPageEntry);
}

}  // namespace zt::guest::ui

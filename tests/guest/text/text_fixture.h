/*
 * Gives layout tests a font that is ready before the test body starts, on top of a base fixture
 * that supplies the guest context, memory and heap blocks. The constructor sets up the global
 * objects, then copies a host-side face description into guest records. A test calls Layout, which
 * puts its text on the guest heap and runs the real layout, and then reads the result back through
 * Nodes, Xs or Quads. The Font and the quad list are shared guest globals, so what a reader
 * returns depends on the calls made before it.
 */
#pragma once
// The text layout's tests: the Font constructed, the quad list made, and a
// hand-made face at face 0 (design size 32, so that a size of 32 lays out
// in design pixels): the digits 0, 1 and 8, the capitals, '!' and the
// kerning pair (A, V) of -3.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/image_data_text_font.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/ui/font_file.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"
#include "tools/font_file_writer.h"

namespace zt::guest::testing {

inline tools::FontFaceSpec HandFace() {
  tools::FontFaceSpec f;
  f.name = "hand";
  f.textureWidth = 256;
  f.textureHeight = 128;
  f.designSize = 32;
  f.glyphs = {{'0', 0.0f, 0.0f, 0.1f, 0.2f, 1, 18, 16},
              {'1', 0.1f, 0.0f, 0.2f, 0.2f, 4, 10, 8},
              {'8', 0.2f, 0.0f, 0.3f, 0.2f, 1, 18, 17},
              {'!', 0.3f, 0.0f, 0.4f, 0.2f, 1, 5, 4}};
  // Each capital has its own strip of texture, 0.01 wide, so a u coordinate identifies the letter:
  // 'A' starts at 0.50, 'B' at 0.51 and 'Z' at 0.75.
  for (uint16_t c = 'A'; c <= 'Z'; ++c) {
    const float u = 0.5f + 0.01f * float(c - 'A');
    f.glyphs.push_back({c, u, 0.5f, u + 0.01f, 0.75f, 1, 20, 18});
  }
  // Edits a glyph already in the list and does nothing for a code that is absent, so the calls
  // must follow the loop that adds the capitals.
  auto set = [&](uint16_t code, int16_t offset_x, int16_t cell,
                 int16_t advance) {
    for (auto &g : f.glyphs) {
      if (g.code == code)
        g.offsetX = offset_x, g.cellWidth = cell, g.advance = advance;
    }
  };
  set('B', 2, 18, 17);
  set('V', -1, 21, 20);
  // The pair is ordered: 'A' followed by 'V' has an entry, 'V' followed by 'A' has none.
  f.kerning = {{'A', 'V', -3}};
  return f;
}

template <typename Base> class TextFixture : public Base {
protected:
  // Runs before any SetUp, once Base is constructed. The colours are copied last, so they replace
  // whatever the initialisation left there.
  TextFixture() {
    ui::TextObjectsStaticInit(this->ctx(), font());
    ui::UiQuadListInit(this->ctx(), quad_list());
    LayFace(ui::FontFaceAddress(font(), 0), HandFace());
    std::memcpy(F()->textColour, kStartColour, sizeof(kStartColour));
  }

  static constexpr uint8_t kStartColour[16] = {
      0x80, 0x11, 0x22, 0x33, 0x80, 0x11, 0x22, 0x33,
      0x80, 0x11, 0x22, 0x33, 0x80, 0x11, 0x22, 0x33};

  // The face's records on the heap and its maps filled, as the loader
  // leaves them.
  void LayFace(uint32_t face, const tools::FontFaceSpec &spec) {
    ui::FontFace *f = this->memory().template View<ui::FontFace>(face);
    f->textureWidth = spec.textureWidth;
    f->textureHeight = spec.textureHeight;
    f->designSize = spec.designSize;
    f->cellPadding = spec.cellPadding;
    f->tightSpacing = spec.tightSpacing;
    f->wideOffset = spec.wideOffset;
    f->wideScale = spec.wideScale;
    f->glyphCount = int32_t(spec.glyphs.size());
    f->kerningCount = int32_t(spec.kerning.size());
    // The host description and the guest record are different types, so the glyphs are copied
    // field by field into a heap array.
    const uint32_t glyphs =
        this->Block(uint32_t(spec.glyphs.size() * sizeof(ui::FontGlyph)));
    for (size_t i = 0; i < spec.glyphs.size(); ++i) {
      const auto &s = spec.glyphs[i];
      ui::FontGlyph *g = this->memory().template View<ui::FontGlyph>(
          glyphs + uint32_t(i * sizeof(ui::FontGlyph)));
      g->code = s.code;
      g->u0 = s.u0, g->v0 = s.v0, g->u1 = s.u1, g->v1 = s.v1;
      g->offsetX = s.offsetX, g->cellWidth = s.cellWidth,
      g->advance = s.advance;
    }
    f->glyphs = glyphs;
    // The 8 extra bytes keep the request above zero for a face without kerning pairs.
    const uint32_t pairs = this->Block(
        uint32_t(spec.kerning.size() * sizeof(ui::FontKerningPair)) + 8);
    for (size_t i = 0; i < spec.kerning.size(); ++i) {
      ui::FontKerningPair *p =
          this->memory().template View<ui::FontKerningPair>(
              pairs + uint32_t(i * sizeof(ui::FontKerningPair)));
      p->first = spec.kerning[i].first;
      p->second = spec.kerning[i].second;
      p->amount = spec.kerning[i].amount;
    }
    f->kerningPairs = pairs;
    // Must come last: the call receives only the face's address, so the counts and both array
    // addresses have to be in the record already.
    ui::InsertFontRecords(this->ctx(), face);
  }

  uint32_t font() const { return image::Read(image::kFont); }
  uint32_t face() const { return ui::FontFaceAddress(font(), 0); }
  uint32_t quad_list() const { return image::Read(image::kUiQuadListGlobal); }
  ui::Font *F() const { return this->memory().template View<ui::Font>(font()); }
  const ui::UiQuadList *Quads() const {
    return this->memory().template View<ui::UiQuadList>(quad_list());
  }

  // A zero-terminated 16-bit text on the heap.
  uint32_t Wide(const std::u16string &text) {
    // The loop writes no terminator, so the extra unit relies on Block returning zeroed memory.
    // Three characters take 8 bytes.
    const uint32_t at = this->Block(uint32_t(text.size() + 1) * 2);
    for (size_t i = 0; i < text.size(); ++i)
      this->memory().template Write<uint16_t>(at + uint32_t(2 * i), text[i]);
    return at;
  }
  std::u16string WideAt(uint32_t at) const {
    std::u16string s;
    for (uint16_t u = this->memory().template Read<uint16_t>(at); u != 0;
         u = this->memory().template Read<uint16_t>(at += 2)) {
      s += char16_t(u);
    }
    return s;
  }
  // Each call places a fresh copy of the text on the heap and lays it out with face 0.
  float Layout(const std::u16string &text, int32_t mode, float wrap = 0.0f,
               float spacing = kSpacing) {
    return ui::LayoutTextUtf16(this->ctx(), font(), Wide(text), face(), 0, 0,
                               mode, kSize, wrap, spacing);
  }
  // The queued nodes in text order (the list's head is the last queued).
  std::vector<ui::TextLayoutNode> Nodes() const {
    // Walks from the tail along the previous links and copies each node, so the result stays valid
    // when the list changes later.
    std::vector<ui::TextLayoutNode> nodes;
    for (uint32_t n = F()->nodeList.tail; n != 0;
         n = this->memory().template View<ui::TextLayoutNode>(n)->prev) {
      nodes.push_back(*this->memory().template View<ui::TextLayoutNode>(n));
    }
    return nodes;
  }
  std::vector<float> Xs() const {
    std::vector<float> xs;
    for (const auto &n : Nodes())
      xs.push_back(n.x);
    return xs;
  }

  static constexpr float kSize = 32.0f;    // the face's design size: scale 1
  static constexpr float kSpacing = 1.25f; // line advance 40
  // 9.6 pixels at kSize; HandFace has no glyph for the space character.
  static constexpr float kSpace = 0.3f * 32.0f;
};

} // namespace zt::guest::testing

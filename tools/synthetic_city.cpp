#include "tools/synthetic_city.h"

#include <string>

#include "game/guest/image_data_ui.h"
#include "game/guest/ui/ui_records.h"

namespace zt::tools {
namespace {

namespace image = zt::guest::image;

std::string Keyword(int test) { return std::string(image::kSceneKindKeywords[test].text); }

// The registry's text laid at `address` (a table word's target).
std::string TextAt(uint32_t address) {
  for (const image::Value* v : image::All()) {
    if (v->kind == image::Kind::kString && v->address == address) return std::string(v->text);
  }
  return {};
}

}  // namespace

SceneFileSpec SyntheticCity() {
  SceneFileSpec s;
  s.textures = {"sky", "road", "brick.wall", std::string(image::kSceneSwapTextureA.text),
                std::string(image::kSceneSwapTextureB.text)};
  const uint32_t sky = s.AddQuadMesh({0}, 400, 50);
  // The ground and the river below the eye height of the front end's
  // camera, so that they are seen from above and below the facade.
  const uint32_t ground = s.AddQuadMesh({1, 3}, 200, -20);
  const uint32_t block = s.AddQuadMesh({2}, 10, 5);
  const uint32_t water = s.AddQuadMesh({4}, 60, -19);
  const uint32_t facade = s.AddQuadMesh({2}, 2 * kFacadeHalfSize);
  // Keyword order: kind 0, 1, 2, 5, 6, 7, 9, 8, 4; and a name of none (3).
  s.objects.push_back({Keyword(0) + "_SKY", sky});
  s.objects.push_back({Keyword(1) + "_MAIN", ground});
  for (int i = 0; i < 3; ++i) s.objects.push_back({Keyword(2) + "_" + std::to_string(i), block, SceneTranslation(30.0f * i - 30, 0, 40)});
  s.objects.push_back({Keyword(3) + "_TOWER", block, SceneTranslation(0, 20, -40)});
  s.objects.push_back({Keyword(4) + "_ROW", block, SceneTranslation(-50, 0, 0)});
  s.objects.push_back({Keyword(5) + "_FERRY", block});
  s.objects.push_back({Keyword(6) + "_JET", block});
  s.objects.push_back({Keyword(7) + "_TAXI", block});
  s.objects.push_back({Keyword(8) + "_SIGN", block, SceneTranslation(50, 10, 0)});
  s.objects.push_back({"HOUSE_1", block, SceneTranslation(20, 0, -20)});
  s.objects.push_back({"RIVERBANK", water, SceneTranslation(0, 0, 70)});
  // The facade: the up-facing quad turned about x to face -z (y to -z,
  // z to y), which keeps its winding the front face seen from the camera.
  SceneMatrix turned = SceneTranslation(0, 0, kFacadeDistance);
  turned[4 * 1 + 1] = 0, turned[4 * 1 + 2] = -1;
  turned[4 * 2 + 1] = 1, turned[4 * 2 + 2] = 0;
  s.objects.push_back({"FACADE", facade, turned});
  // Paths: list A (the river), B (the cars' keyword) and C (the planes').
  for (int i = 0; i < 6; ++i) s.points.push_back({-80.0f + 32 * i, 0, 70});
  for (int i = 0; i < 5; ++i) s.points.push_back({0, 0, -80.0f + 40 * i});
  for (int i = 0; i < 4; ++i) s.points.push_back({-100.0f + 60 * i, 60, 0});
  s.pointSets.push_back({std::string(image::kScenePathKeywordA.text) + "_PATH", kSceneIdentity, 0, 6});
  s.pointSets.push_back({Keyword(7) + "_PATH", kSceneIdentity, 6, 5});
  s.pointSets.push_back({Keyword(6) + "_ROUTE", kSceneIdentity, 11, 4});
  return s;
}

namespace {

struct Plain {
  std::string name;
  std::array<uint8_t, 4> rgba;
};

BundleEntry PlainTexture(const Plain& t) {
  BundleEntry e;
  e.name = t.name;
  e.width = e.height = 4;
  // Each texel is a big-endian A, R, G, B word.
  for (int i = 0; i < 4 * 4; ++i) e.texels.insert(e.texels.end(), {t.rgba[3], t.rgba[0], t.rgba[1], t.rgba[2]});
  return e;
}

}  // namespace

std::vector<BundleEntry> SyntheticCityBundle() {
  const Plain textures[] = {{"SKY", kSkyColour},
                            {"ROAD", {0x50, 0x50, 0x50, 0xFF}},
                            {"BRICK_WALL", kFacadeColour},
                            {"WATER_A", {0x10, 0x40, 0x48, 0xFF}},
                            {"WATER_B", {0x18, 0x48, 0x50, 0xFF}},
                            {std::string(image::kScenePassTextureName.text), {0x80, 0x80, 0x80, 0xFF}}};
  std::vector<BundleEntry> entries;
  for (const Plain& t : textures) entries.push_back(PlainTexture(t));
  return entries;
}

std::vector<BundleEntry> SyntheticInterfaceBundle(const FontAtlas& font_atlas) {
  std::vector<BundleEntry> entries{FontAtlasTexture(font_atlas, TextAt(image::kUiTextureNameWords[0]->bits))};
  for (uint32_t i = 1; i < guest::ui::kUiTextureCount; ++i) {
    std::array<uint8_t, 4> rgba{uint8_t(0x30 + 8 * i), uint8_t(0x60 + 4 * i), uint8_t(0x90 - 4 * i), 0xFF};
    if (i == 1) rgba = kUiMagenta;
    if (i == 2) rgba = kUiCyan;
    if (i == 3) rgba = kUiWhite;
    entries.push_back(PlainTexture({TextAt(image::kUiTextureNameWords[i]->bits), rgba}));
  }
  return entries;
}

}  // namespace zt::tools

// The fireworks' effects of the OpenGL back-end against CPU references of
// their formulas: the city's light from the lights near it (standoff and
// ceiling), the water's highlight and wash, and the sparks drawn again
// with the mirror camera. Off, each draws exactly what the program draws
// without it.
#include <algorithm>
#include <cmath>

#include "runtime/rex/cvar.h"
#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "tests/runtime/gl/gl_backend_fixture.h"

namespace rex::graphics::testing {
namespace {

// World x of a pixel column: the quad's texture coordinate u runs 0..1
// across it and the programs take u times kWorldSpan as world x.
constexpr float kWorldSpan = 1600.0f;
constexpr int kWidth = 16, kHeight = 4;

constexpr uint64_t kCityPixel = 0x7E57000000000101, kPlainPixel = 0x7E57000000000102,
                   kWaterPixel = 0x7E57000000000103, kSparkVertex = 0x7E57000000000104;

void RegisterEffectPrograms() {
  ProgramSource city;
  city.key = kCityPixel;
  city.stage = ProgramStage::kPixel;
  city.name = "test city piece";
  city.interpolators = {{0, 15}, {1, 15}};
  city.body = "void zt_main() { o_colour = vec4(zt_city_light(vec3(1600.0 * v1.x, 0.0, 0.0), v0.rgb), 1.0); }\n";
  Programs().Register(city);

  ProgramSource plain = city;
  plain.key = kPlainPixel;
  plain.name = "test city piece without the effect";
  plain.body = "void zt_main() { o_colour = vec4(v0.rgb, 1.0); }\n";
  Programs().Register(plain);

  // Water at y = 0 seen from the eye in c0, its normal straight up.
  ProgramSource water = city;
  water.key = kWaterPixel;
  water.name = "test water";
  water.body =
      "void zt_main() {\n"
      "  vec3 q = vec3(1600.0 * v1.x - 800.0, 0.0, 0.0);\n"
      "  o_colour = zt_water_light(v0, q, normalize(q - c[0].xyz), vec3(0.0, 1.0, 0.0), 0.5);\n"
      "}\n";
  Programs().Register(water);

  ProgramSource sparks;
  sparks.key = kSparkVertex;
  sparks.name = "test sparks";
  sparks.inputs = {{kUsagePosition, 0}, {kUsageColour, 0}, {kUsageTexcoord, 0}};
  sparks.interpolators = {{0, 15}, {1, 15}};
  sparks.sparks = true;
  sparks.body =
      "void zt_main() {\n"
      "  o_position = vec4(dot(POSITION0, c[0]), dot(POSITION0, c[1]), dot(POSITION0, c[2]), dot(POSITION0, c[3]));\n"
      "  o_r0 = COLOR0;\n"
      "}\n";
  Programs().Register(sparks);
}

FireworkLights OneLight(float x, float y, float intensity, float strength = 1.0f) {
  FireworkLights lights;
  lights.count = 1;
  lights.lights[0].position = {x, y, 0.0f};
  lights.lights[0].colour = {1.0f, 1.0f, 1.0f};
  lights.lights[0].strength = strength;
  lights.full_intensity = intensity;
  return lights;
}

float WorldX(int column) { return (float(column) + 0.5f) / kWidth * kWorldSpan; }

// The light a surface at distance d of one white light is given.
float CityReference(float own, float d, float strength, float intensity, float ceiling, float standoff) {
  float add = strength * intensity / std::max(d * d, standoff * standoff);
  if (strength < kUncappedCityLighting) add = std::min(add, std::max(ceiling - own, 0.0f));
  return own + add;
}

// The water at world x with one white light.
float WaterReference(float base, float x, std::array<float, 3> eye, std::array<float, 3> light, float strength,
                     float spread, float wash) {
  auto normalise = [](std::array<float, 3> v) {
    const float k = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::array<float, 3>{v[0] * k, v[1] * k, v[2] * k};
  };
  const auto view = normalise({x - eye[0], -eye[1], -eye[2]});
  const auto l = normalise({light[0] - x, light[1], light[2]});
  const std::array<float, 3> r{l[0], -l[1], l[2]};  // reflected about the up normal
  const float d = std::clamp(view[0] * r[0] + view[1] * r[1] + view[2] * r[2], 0.0f, 1.0f);
  return base + 0.5f * std::pow(d, spread) * strength + wash * strength;
}

uint8_t Unorm(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

class FireworkEffectsTest : public GlBackendTest {
 protected:
  void SetUp() override {
    internal::ResetGraphicsControls();
    RegisterEffectPrograms();
    GlBackendTest::SetUp();
  }
  void TearDown() override {
    internal::ResetGraphicsControls();
    for (const char* name : {"city_light_ceiling", "city_light_standoff", "water_glow_spread"}) {
      cvar::UnregisterFlag(name);
    }
    GlBackendTest::TearDown();
  }
  // A quad over the whole target in one colour, world x along it.
  Image DrawRow(uint64_t pixel, uint32_t argb) {
    Target(kWidth, kHeight, pixel);
    Clear(0xFF000000);
    Rect(0, 0, kWidth, kHeight, argb);
    return Frame();
  }
  Image DrawWater(uint32_t argb, std::array<float, 3> eye) {
    Target(kWidth, kHeight, kWaterPixel);
    Constants(1, 0, {eye[0], eye[1], eye[2], 1.0f});
    Clear(0xFF000000);
    Rect(0, 0, kWidth, kHeight, argb);
    return Frame();
  }
  // A flag the game program registers, made here for the test's length.
  static void TuningFlag(const char* name, std::string value) {
    auto text = std::make_shared<std::string>(std::move(value));
    cvar::FlagEntry e;
    e.name = name;
    e.kind = cvar::FlagKind::kDouble;
    e.get = [text] { return *text; };
    e.set = [text](std::string_view v) {
      *text = std::string(v);
      return true;
    };
    cvar::RegisterFlag(std::move(e));
  }
};

constexpr uint32_t kUnlitGrey = 0xFF202020;  // 32/255, about the unlit city
constexpr float kUnlit = 32.0f / 255.0f;

TEST_F(FireworkEffectsTest, OffEveryEffectDrawsThePixelsOfTheProgramWithoutIt) {
  const Image plain = DrawRow(kPlainPixel, kUnlitGrey);
  SetFireworkLights(OneLight(0, 0, 5000.0f));
  SetWaterReflections(false);
  EXPECT_EQ(DrawRow(kCityPixel, kUnlitGrey).rgba, plain.rgba) << "strength 0";
  // No lights: nothing to add even with a strength.
  SetCityLighting(8.0f);
  SetFireworkLights({});
  EXPECT_EQ(DrawRow(kCityPixel, kUnlitGrey).rgba, plain.rgba) << "no lights";
  // The water program with glow 0 keeps its colour as it was.
  SetFireworkLights(OneLight(0, 100, 5000.0f));
  const Image water = DrawWater(0xFF405060, {0, 100, -400});
  EXPECT_EQ(water.rgba, DrawRow(kPlainPixel, 0xFF405060).rgba);
  EXPECT_FALSE(surface_->gl_error());
}

TEST_F(FireworkEffectsTest, OneLightBrightensThePieceByTheStandoffAndStopsAtTheCeiling) {
  // At the standoff (350) a light of this intensity adds 0.1 at strength 1.
  const float intensity = 0.1f * 350.0f * 350.0f;
  SetFireworkLights(OneLight(0, 0, intensity));
  struct Case {
    float strength;
    const char* why;
  };
  for (const Case c : {Case{1, "under the ceiling"}, Case{8, "at the ceiling near the light"},
                       Case{32, "the top setting: no ceiling"}}) {
    SetCityLighting(c.strength);
    const Image image = DrawRow(kCityPixel, kUnlitGrey);
    for (int x = 0; x < kWidth; ++x) {
      const float expected = CityReference(kUnlit, WorldX(x), c.strength, intensity, 0.35f, 350.0f);
      EXPECT_NEAR(image.At(x, 1)[0], Unorm(expected), 1) << c.why << ", column " << x;
    }
    // Within the standoff the light is as at the standoff; past it it falls off.
    EXPECT_EQ(image.At(0, 1)[0], image.At(3, 1)[0]) << c.why;
    EXPECT_GE(image.At(3, 1)[0], image.At(15, 1)[0]) << c.why;
  }
  EXPECT_TRUE(log_.Contains("[gl] firework effects: city lighting 1 (ceiling 0.35, standoff 350)"));
  EXPECT_TRUE(log_.Contains("[gl] firework effects: city lighting 32 (no ceiling, standoff 350)"));
}

TEST_F(FireworkEffectsTest, TheCeilingAndStandoffAreReadByNameAndHeldToWhatTheShadingTakes) {
  const float intensity = 0.1f * 350.0f * 350.0f;
  SetFireworkLights(OneLight(0, 0, intensity));
  SetCityLighting(4.0f);
  TuningFlag("city_light_ceiling", "0.5");
  TuningFlag("city_light_standoff", "700");
  Image image = DrawRow(kCityPixel, kUnlitGrey);
  for (int x : {0, 6, 9, 15}) {
    EXPECT_NEAR(image.At(x, 1)[0], Unorm(CityReference(kUnlit, WorldX(x), 4, intensity, 0.5f, 700.0f)), 1) << x;
  }
  // A standoff of 0 is taken as 1 (no division by 0); a ceiling that is not
  // a number takes its default.
  ASSERT_TRUE(cvar::SetFlagByName("city_light_standoff", "0"));
  ASSERT_TRUE(cvar::SetFlagByName("city_light_ceiling", "nan"));
  SetFireworkLights(OneLight(50, 0, 1.0f));  // exactly on the first column's centre
  image = DrawRow(kCityPixel, kUnlitGrey);
  EXPECT_NEAR(image.At(0, 1)[0], Unorm(CityReference(kUnlit, 0, 4, 1.0f, 0.35f, 1.0f)), 1);
  EXPECT_NEAR(image.At(1, 1)[0], Unorm(CityReference(kUnlit, 100, 4, 1.0f, 0.35f, 1.0f)), 1);
  EXPECT_FALSE(surface_->gl_error());
  // The water's highlight is never raised to a shininess below 1.
  TuningFlag("water_glow_spread", "0.2");
  EXPECT_EQ(ReadFireworkTuning().spread, 1.0f);
}

TEST_F(FireworkEffectsTest, TheWatersHighlightTakesTheLightsColourAndMovesWithIt) {
  SetWaterGlow(2.0f);
  const std::array<float, 3> eye{0, 100, 0};
  auto brightest = [](const Image& image) {
    int best = 0;
    for (int x = 1; x < kWidth; ++x) best = image.At(x, 1)[0] > image.At(best, 1)[0] ? x : best;
    return best;
  };
  // The highlight of a light as high as the eye lies halfway to it.
  int columns[2];
  int i = 0;
  for (float light_x : {-400.0f, 400.0f}) {
    SetFireworkLights(OneLight(light_x, 100, 1.0f, 0.5f));
    const Image image = DrawWater(0xFF000000, eye);
    for (int x = 0; x < kWidth; ++x) {
      const float expected =
          WaterReference(0.0f, WorldX(x) - 800.0f, eye, {light_x, 100, 0}, 2.0f * 0.5f, 20.0f, 0.06f);
      EXPECT_NEAR(image.At(x, 1)[0], Unorm(expected), 1) << light_x << ", column " << x;
    }
    columns[i++] = brightest(image);
  }
  EXPECT_EQ(columns[0], 5);  // world x -200 lies between columns 5 and 6
  EXPECT_EQ(columns[1], 9);
  // The colour is the light's: a red light gives no green.
  FireworkLights red = OneLight(400, 100, 1.0f);
  red.lights[0].colour = {1.0f, 0.0f, 0.0f};
  SetFireworkLights(red);
  const Image image = DrawWater(0xFF000000, eye);
  EXPECT_GT(image.At(10, 1)[0], 100);
  EXPECT_EQ(image.At(10, 1)[1], 0);
  EXPECT_TRUE(log_.Contains("[gl] firework effects: water glow 2 (spread 20, wash 0.06)"));
}

TEST_F(FireworkEffectsTest, WithReflectionsTheSparksAreDrawnAgainWithTheMirrorCameraOverEverything) {
  // The mirror camera flips the target upside down.
  FireworkLights lights;
  lights.mirror = true;
  lights.mirror_view_projection = {1, 0, 0, 0, 0, -1, 0, float(kHeight), 0, 0, 1, 0, 0, 0, 0, 1};
  SetFireworkLights(lights);
  auto draw = [&](uint64_t vertex) {
    Target(kWidth, kHeight);
    Bind(BindSlot::kVertexShader, Shader(true, vertex));
    Constants(0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // A depth that would hide anything drawn behind it.
    Bind(BindSlot::kDepthStencil, Surface(kWidth, kHeight, kDepthFormat));
    State(kRsDepthEnable, 1);
    State(kRsDepthFunc, 1);  // less
    Clear(0xFF000000, 15 | 0x30, 0.0f);
    Rect(2, 0, 6, 1, 0xFFFFFFFF, 0.5f);
    return Frame();
  };
  auto lit = [](const Image& image, int x, int y) { return image.At(x, y)[0] == 255; };
  SetWaterReflections(true);
  Image image = draw(kSparkVertex);
  // Depth 0 everywhere: the game's draw is hidden, its mirror image is not.
  EXPECT_FALSE(lit(image, 3, 0));
  EXPECT_TRUE(lit(image, 3, kHeight - 1));
  EXPECT_FALSE(lit(image, 3, 1));
  // Off, and for a program that does not draw sparks: drawn once.
  SetWaterReflections(false);
  EXPECT_FALSE(lit(draw(kSparkVertex), 3, kHeight - 1));
  SetWaterReflections(true);
  EXPECT_FALSE(lit(draw(kPassVertex), 3, kHeight - 1));
  // The frame's own draws keep their camera after the mirrored one.
  Target(kWidth, kHeight);
  Bind(BindSlot::kDepthStencil, ResourceRef{});
  Bind(BindSlot::kVertexShader, Shader(true, kSparkVertex));
  Constants(0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  Clear(0xFF000000);
  Rect(2, 0, 6, 1, 0xFFFFFFFF);
  Rect(10, 1, 12, 2, 0xFFFFFFFF);
  image = Frame();
  EXPECT_TRUE(lit(image, 3, 0));
  EXPECT_TRUE(lit(image, 10, 1));
  EXPECT_TRUE(lit(image, 10, kHeight - 2));
  EXPECT_TRUE(log_.Contains("[gl] firework effects: water reflections"));
  EXPECT_FALSE(surface_->gl_error());
}

TEST(FireworkEffectValues, LightsAndStrengthsAreHeldToWhatTheShadingTakes) {
  FireworkLights lights = OneLight(1, 2, 10.0f, 3.0f);  // a strength above full counts as full
  lights.count = 40;                                    // more than there is room for
  const FireworkTuning tuning;
  FireworkEffects e = ComputeFireworkEffects(2.0f, 1.0f, false, tuning, lights);
  EXPECT_EQ(e.city[3], float(kMaxFireworkLights));
  EXPECT_EQ(e.positions[3], 20.0f);
  EXPECT_EQ(e.colours[3], 1.0f);
  EXPECT_EQ(e.city[2], 350.0f * 350.0f);
  // Not a number, or below 0, is off; above the range is the range's top.
  for (float bad : {std::nanf(""), -1.0f}) {
    e = ComputeFireworkEffects(bad, bad, false, tuning, lights);
    EXPECT_EQ(e.city[0], 0.0f);
    EXPECT_EQ(e.water[0], 0.0f);
  }
  e = ComputeFireworkEffects(1000.0f, 1000.0f, false, tuning, lights);
  EXPECT_EQ(e.city[0], kMaxCityLighting);
  EXPECT_EQ(e.city[1], -1.0f) << "no ceiling at the top";
  EXPECT_EQ(e.water[0], kMaxWaterGlow);
  // What the frame hands over: lights that are not finite are left out,
  // and so is a mirror camera that is not.
  FireworkLights handed = OneLight(1, 2, 10.0f);
  handed.count = 2;
  handed.lights[1] = handed.lights[0];
  handed.lights[0].position[1] = std::nanf("");
  handed.mirror = true;
  handed.mirror_view_projection[5] = INFINITY;
  SetFireworkLights(handed);
  const FireworkLights kept = CurrentFireworkLights();
  EXPECT_EQ(kept.count, 1u);
  EXPECT_EQ(kept.lights[0].position[1], 2.0f);
  EXPECT_FALSE(kept.mirror);
  internal::ResetGraphicsControls();
}

}  // namespace
}  // namespace rex::graphics::testing

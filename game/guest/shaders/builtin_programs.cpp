/*
 * Turns one table of program specs into two forms: a console shader container and a GLSL source
 * for the graphics layer's registry. Both paths start from a program index, read the same kSpecs
 * entry and use the tag from BuiltinProgram, which ties a container's microcode to the key of the
 * registered source. The container lists constants, literals, inputs and interpolators as words;
 * the source keeps inputs, interpolators and samplers and adds the GLSL body, which addresses
 * registers by number. The tables therefore have to agree with the bodies. A separate path at the
 * end gives the file paths and small tagged containers for the game's own shader files.
 */
#include "game/guest/shaders/builtin_programs.h"

#include <array>

#include <fmt/format.h>

#include "game/guest/image_data_ui.h"
#include "game/guest/shaders/builtin_glsl.h"

namespace zt::guest::shaders {
namespace {

using console::ShaderConstant;
using console::ShaderProgram;
using console::ShaderType;

// Declared types of the constant tables. Two samplers are declared 2D but
// sampled as another kind: a cube map and a one-dimensional texture.
enum class T : uint8_t {
  kMatrix,
  kFloat,
  kFloat2,
  kFloat4,
  kFloat3x6,
  kFloat4x6,
  kFloat4x16,
  // The sampler kinds must stay together at the end of the enum, because IsSampler tests for this
  // value or a later one.
  kSampler2D,
  kSampler3D,
  kSampler2DAsCube,
  kSampler2DAs1D
};

// One entry of a program's constant table. Float constants and samplers are numbered separately,
// so a float at register 0 and a sampler at register 0 do not collide.
struct Constant {
  std::string_view name;
  T type;
  // Must be the register that the GLSL body uses as c[n] or s<n>: the bodies never look a constant
  // up by name, so a wrong number here raises no error in this code.
  uint16_t reg;
  // Registers taken, which can be fewer than the type suggests: the city programs' world matrix is
  // declared 4x4 but takes 3, since b_city computes just x, y and z from c[4] to c[6].
  uint16_t count;
};
// A vertex attribute. Its place in the list decides which instruction fetches it: entry 0 is
// instruction 1, entry 1 is instruction 2, and so on.
struct Input {
  uint8_t usage, index;
};
// An interpolated value; its register is its place in the list.
struct Interpolator {
  // The mask has one bit per component, x being bit 0, so 3 means x and y.
  uint8_t usage, index, mask;
};

// Everything about a program except its GLSL body. The spans point into the constant arrays of
// this file, which live as long as the program, so a Spec can be copied freely.
struct Spec {
  std::string_view name, role;
  // Length passed on for the tagged microcode. OutputReferences counts back from this number, so
  // it must not be smaller than `outputs`, or the unsigned subtraction wraps.
  uint16_t instructions;
  std::span<const Constant> constants;
  std::span<const float> literals;  // empty: the program has none
  std::span<const Input> inputs;
  // Written by a vertex program and read by a pixel program. The list order gives the registers,
  // so entry 2 is o_r2 on one side and v2 on the other.
  std::span<const Interpolator> interpolators;
  uint16_t outputs;  // vertex programs: output references
  // Goes into the container of pixel programs alone. P03 is the one entry that replaces the
  // default.
  uint32_t word7 = 1;
};

// The usage codes go unchanged into both the container words and the ProgramSource inputs;
// kPointSize is also what makes BuiltinProgramSource set the point size flag.
constexpr uint8_t kPosition = 0, kNormal = 3, kPointSize = 4, kTexcoord = 5, kColour = 10;
constexpr uint8_t kX = 1, kXY = 3, kXYZ = 7, kXYZW = 15;
constexpr uint32_t kVertexProgramWord2 = 0x00410003;
constexpr uint32_t kPixelProgramWord2 = 0x10000900;

// Builds the declared type as class, base type, rows, columns and elements. The two samplers that
// are sampled as another kind still report 2D here; SampledAs holds the difference.
ShaderType TypeOf(T t) {
  switch (t) {
    case T::kMatrix: return {console::kClassMatrixColumns, console::kTypeFloat, 4, 4, 1};
    case T::kFloat: return {console::kClassScalar, console::kTypeFloat, 1, 1, 1};
    case T::kFloat2: return {console::kClassVector, console::kTypeFloat, 1, 2, 1};
    case T::kFloat4: return {console::kClassVector, console::kTypeFloat, 1, 4, 1};
    // An array of six float3 values: one row, three columns, six elements. Each element still
    // occupies a whole register, so its table entry has a count of 6.
    case T::kFloat3x6: return {console::kClassVector, console::kTypeFloat, 1, 3, 6};
    case T::kFloat4x6: return {console::kClassVector, console::kTypeFloat, 1, 4, 6};
    case T::kFloat4x16: return {console::kClassVector, console::kTypeFloat, 1, 4, 16};
    case T::kSampler2D:
    case T::kSampler2DAsCube:
    case T::kSampler2DAs1D: return {console::kClassObject, console::kTypeSampler2D, 1, 1, 1};
    case T::kSampler3D: return {console::kClassObject, console::kTypeSampler3D, 1, 1, 1};
  }
  return {};
}
bool IsSampler(T t) { return t >= T::kSampler2D; }
// The dimension the GLSL body needs, as opposed to the declared one. The city programs read s1
// with a three-component direction and s2 with a single float, which works for a cube map and a 1D
// texture but not for a 2D sampler.
rex::graphics::SamplerDimension SampledAs(T t) {
  using rex::graphics::SamplerDimension;
  switch (t) {
    case T::kSampler3D: return SamplerDimension::k3D;
    case T::kSampler2DAsCube: return SamplerDimension::kCube;
    case T::kSampler2DAs1D: return SamplerDimension::k1D;
    // Also reached by the float types, for which the answer has no meaning; BuiltinProgramSource
    // asks IsSampler first.
    default: return SamplerDimension::k2D;
  }
}

// --- Vertex programs -------------------------------------------------------
constexpr Constant kCityVSConstants[] = {
    {"worldViewProjection", T::kMatrix, 0, 4}, {"world", T::kMatrix, 4, 3}, {"lightsMatrix", T::kMatrix, 12, 4}};
// Adds shadowMatrix at 8 to 11 to the CityVS layout. Its result goes to o_r4, which moves the
// lightsMatrix result from o_r4 to o_r5.
constexpr Constant kCityShadowVSConstants[] = {{"worldViewProjection", T::kMatrix, 0, 4},
                                               {"world", T::kMatrix, 4, 3},
                                               {"shadowMatrix", T::kMatrix, 8, 4},
                                               {"lightsMatrix", T::kMatrix, 12, 4}};
constexpr Constant kCityMirrorVSConstants[] = {{"worldViewProjection", T::kMatrix, 0, 4}, {"world", T::kMatrix, 4, 3}};
// Unlike the city programs, water takes all four world registers, because WaterVS hands a full
// four-component position to the pixel program.
constexpr Constant kWaterVSConstants[] = {{"worldViewProjection", T::kMatrix, 0, 4}, {"world", T::kMatrix, 4, 4}};
constexpr Constant kWorldViewProjection[] = {{"worldViewProjection", T::kMatrix, 0, 4}};
// The loop over six lights reads c[8 + i] and c[16 + i], so positions fill registers 8 to 13 and
// colours 16 to 21. More than eight lights would run the positions into the colours.
constexpr Constant kLitSpriteVSConstants[] = {{"g_ViewProj", T::kMatrix, 0, 4},
                                              {"g_AmbientColour", T::kFloat4, 4, 1},
                                              {"g_LightPositions", T::kFloat3x6, 8, 6},
                                              {"g_LightColours", T::kFloat4x6, 16, 6}};
constexpr Constant kLightPointVSConstants[] = {{"g_ViewProjection", T::kMatrix, 0, 4}};
// Register 0 appears twice: c[0] starts the matrix, while the sampler is the vertex texture vs0.
constexpr Constant kSparkFlickerVSConstants[] = {{"g_ViewProj", T::kMatrix, 0, 4},
                                                 {"g_Opacity", T::kFloat, 4, 1},
                                                 {"g_Time", T::kFloat, 32, 1},
                                                 {"s_SparkleTexture", T::kSampler2D, 0, 1}};
constexpr Constant kSparkVSConstants[] = {{"g_ViewProj", T::kMatrix, 0, 4}, {"g_Opacity", T::kFloat, 4, 1}};
constexpr Constant kViewProj[] = {{"g_ViewProj", T::kMatrix, 0, 4}};

// The GLSL bodies write their numbers inline, while the container carries the values of these
// literal lists. A changed number has to be changed in both places to keep the two forms alike.
constexpr float kCityVSLiterals[] = {0.5f, -0.5f};
constexpr float kNoiseQuadVSLiterals[] = {0.5f};
constexpr float kLitSpriteVSLiterals[] = {1.0f, 0.000005f, 0.45f, 0.5f};
constexpr float kSparkFlickerVSLiterals[] = {0.02f, 4.0f, 1.0f};

// With the fetches counted from instruction 1, position is fetched by instruction 1, normal by 2
// and the surface coordinate by 3.
constexpr Input kMeshInputs[] = {{kPosition, 0}, {kNormal, 0}, {kTexcoord, 0}};
constexpr Input kPositionInput[] = {{kPosition, 0}};
constexpr Input kScreenInputs[] = {{kPosition, 0}, {kTexcoord, 0}};
constexpr Input kPointInputs[] = {{kPosition, 0}, {kColour, 0}, {kPointSize, 0}};
constexpr Input kSpriteInputs[] = {{kPosition, 0}, {kColour, 0}, {kColour, 1}, {kTexcoord, 0}};
constexpr Input kSparkFlickerInputs[] = {{kPosition, 0}, {kColour, 0}, {kTexcoord, 0}, {kTexcoord, 1}};
constexpr Input kSparkInputs[] = {{kPosition, 0}, {kColour, 0}, {kTexcoord, 0}};
constexpr Input kRingInputs[] = {{kPosition, 0}, {kTexcoord, 0}, {kTexcoord, 1}};
constexpr Input kOverlayInputs[] = {{kPosition, 0}, {kColour, 0}, {kTexcoord, 0}};

// Interpolator layouts shared by vertex programs and the pixel programs
// that read them.
constexpr Interpolator kCityValues[] = {{kNormal, 0, kXYZ},
                                        {kTexcoord, 0, kXY},
                                        {kTexcoord, 1, kXYZ},
                                        {kTexcoord, 2, kXYZW},
                                        {kTexcoord, 4, kXYZW}};
// The shadow coordinate takes register 4 and pushes texture coordinate 4 to register 5. That is
// why CityShadowPS samples the lights texture with v5.xy and CityLitPS, which uses kCityValues,
// with v4.xy.
constexpr Interpolator kCityShadowValues[] = {{kNormal, 0, kXYZ},   {kTexcoord, 0, kXY},   {kTexcoord, 1, kXYZ},
                                              {kTexcoord, 2, kXYZW}, {kTexcoord, 3, kXYZW}, {kTexcoord, 4, kXYZW}};
// A view of the first four entries of kCityValues, without the lights coordinate. Reordering that
// array or inserting before its last entry also changes CityPS, CityMirrorPS, SkyPS and
// CityMirrorVS, which use this view.
constexpr std::span<const Interpolator> kCityMirrorValues{kCityValues, 4};
constexpr Interpolator kTexcoord0[] = {{kTexcoord, 0, kXY}};
constexpr Interpolator kWaterValues[] = {{kTexcoord, 0, kXYZW}, {kTexcoord, 1, kXYZW}};
constexpr Interpolator kBonusPointValues[] = {{kTexcoord, 0, kXYZW}, {kColour, 0, kXYZW}};
constexpr Interpolator kSpriteValues[] = {{kTexcoord, 0, kXY}, {kColour, 0, kXYZW}};
constexpr Interpolator kColour0[] = {{kColour, 0, kXYZW}};
// The second colour slot carries the surface coordinate: both spark vertex programs write
// TEXCOORD0.xy to o_r1, and SparkPS samples with v1.xy.
constexpr Interpolator kSparkValues[] = {{kColour, 0, kXYZW}, {kColour, 1, kXY}};
// The second value needs one component, the ring's intensity, which RingPS reads as v1.x.
constexpr Interpolator kRingValues[] = {{kTexcoord, 0, kXY}, {kTexcoord, 1, kX}};

// --- Pixel programs --------------------------------------------------------
constexpr Constant kCityPSConstants[] = {
    {"cameraPosition", T::kFloat4, 0, 1},   {"baseColour", T::kFloat4, 1, 1},
    {"lightPosition0", T::kFloat4, 2, 1},   {"directionalColour0", T::kFloat4, 5, 1},
    {"upLightY", T::kFloat, 6, 1},          {"upLightColour", T::kFloat4, 7, 1},
    {"bonusFactor", T::kFloat, 11, 1},      {"gFogNear", T::kFloat, 12, 1},
    {"gFogScale", T::kFloat, 13, 1},        {"gFogColour", T::kFloat4, 14, 1},
    {"fireworkPosition", T::kFloat4, 15, 1}, {"fireworkColour", T::kFloat4, 16, 1},
    {"fireworkRadius", T::kFloat, 17, 1},   {"reflectionFactor", T::kFloat, 18, 1},
    {"targetPosition", T::kFloat4, 19, 1},  {"minMax", T::kFloat4, 32, 1},
    {"texDiffuse", T::kSampler2D, 0, 1},    {"texReflection", T::kSampler2DAsCube, 1, 1},
    {"texWindow", T::kSampler2DAs1D, 2, 1}};
// Has no fog constants, matching a body that is built without the fog step, and adds the shadow
// map at s5 and the lights texture at s6. minMax is declared as two floats here and four in
// CityPS; b_band reads x and y in both cases.
constexpr Constant kCityShadowPSConstants[] = {
    {"cameraPosition", T::kFloat4, 0, 1},   {"baseColour", T::kFloat4, 1, 1},
    {"lightPosition0", T::kFloat4, 2, 1},   {"directionalColour0", T::kFloat4, 5, 1},
    {"upLightY", T::kFloat, 6, 1},          {"upLightColour", T::kFloat4, 7, 1},
    {"bonusFactor", T::kFloat, 11, 1},      {"fireworkPosition", T::kFloat4, 15, 1},
    {"fireworkColour", T::kFloat4, 16, 1},  {"fireworkRadius", T::kFloat, 17, 1},
    {"reflectionFactor", T::kFloat, 18, 1}, {"targetPosition", T::kFloat4, 19, 1},
    {"minMax", T::kFloat2, 32, 1},          {"texDiffuse", T::kSampler2D, 0, 1},
    {"texReflection", T::kSampler2DAsCube, 1, 1}, {"texWindow", T::kSampler2DAs1D, 2, 1},
    {"texShadow", T::kSampler2D, 5, 1},     {"texLights", T::kSampler2D, 6, 1}};
// Leaves out the light and firework constants, since this body lights surfaces with c[1] alone,
// and adds the water height at 33, below which pixels are discarded.
constexpr Constant kCityMirrorPSConstants[] = {
    {"cameraPosition", T::kFloat4, 0, 1},  {"baseColour", T::kFloat4, 1, 1},
    {"bonusFactor", T::kFloat, 11, 1},     {"gFogNear", T::kFloat, 12, 1},
    {"gFogScale", T::kFloat, 13, 1},       {"gFogColour", T::kFloat4, 14, 1},
    {"reflectionFactor", T::kFloat, 18, 1}, {"targetPosition", T::kFloat4, 19, 1},
    {"minMax", T::kFloat4, 32, 1},         {"waterHeight", T::kFloat, 33, 1},
    {"texDiffuse", T::kSampler2D, 0, 1},   {"texReflection", T::kSampler2DAsCube, 1, 1},
    {"texWindow", T::kSampler2DAs1D, 2, 1}};
constexpr Constant kWaterPSConstants[] = {
    {"cameraPosition", T::kFloat4, 0, 1},  {"baseColour", T::kFloat4, 1, 1},    {"lightPosition0", T::kFloat4, 2, 1},
    {"specularPower0", T::kFloat, 3, 1},   {"specularColour0", T::kFloat4, 4, 1}, {"invBonusFactor", T::kFloat, 12, 1},
    {"invMultiplayerBonus", T::kFloat, 13, 1}, {"tReflection", T::kSampler2D, 0, 1}, {"tPerlin", T::kSampler2D, 1, 1}};
constexpr Constant kSkyPSConstants[] = {{"bonusFactor", T::kFloat, 11, 1},
                                        {"minMax", T::kFloat2, 32, 1},
                                        {"time", T::kFloat, 33, 1},
                                        {"tSky", T::kSampler2D, 0, 1},
                                        {"tNebula", T::kSampler2D, 4, 1}};
constexpr Constant kBonusPointPSConstants[] = {
    {"bonusFactor", T::kFloat, 11, 1}, {"minMax", T::kFloat2, 32, 1}, {"tex0", T::kSampler2D, 0, 1}};
// upLightExposure at 10 replaces the fixed cube of the other city programs: the up light is raised
// to a separate power for each colour channel.
constexpr Constant kCityLitPSConstants[] = {
    {"baseColour", T::kFloat4, 1, 1},       {"lightPosition0", T::kFloat4, 2, 1},
    {"directionalColour0", T::kFloat4, 5, 1}, {"upLightY", T::kFloat, 6, 1},
    {"upLightColour", T::kFloat4, 7, 1},    {"upLightExposure", T::kFloat4, 10, 1},
    {"bonusFactor", T::kFloat, 11, 1},      {"fireworkPosition", T::kFloat4, 15, 1},
    {"fireworkColour", T::kFloat4, 16, 1},  {"fireworkRadius", T::kFloat, 17, 1},
    {"minMax", T::kFloat4, 32, 1},          {"texDiffuse", T::kSampler2D, 0, 1},
    {"texLights", T::kSampler2D, 6, 1}};
constexpr Constant kSTexture[] = {{"s_Texture", T::kSampler2D, 0, 1}};
constexpr Constant kT0[] = {{"t0", T::kSampler2D, 0, 1}};
constexpr Constant kGlowBlurPSConstants[] = {{"texelSize", T::kFloat4, 0, 1}, {"t0", T::kSampler2D, 0, 1}};
constexpr Constant kGlowCombinePSConstants[] = {{"gExposure", T::kFloat, 8, 1},
                                                {"gFactor", T::kFloat, 9, 1},
                                                {"t0", T::kSampler2D, 0, 1},
                                                {"t1", T::kSampler2D, 1, 1}};
constexpr Constant kNoiseNormalPSConstants[] = {{"g_Time", T::kFloat, 0, 1}, {"s_Noise", T::kSampler3D, 0, 1}};
// Sixteen offsets in c[0] to c[15] and sixteen weights in c[16] to c[31]. The body pairs c[k] with
// c[16 + k], so the two ranges must stay exactly 16 registers apart.
constexpr Constant kBlur16PSConstants[] = {
    {"gOffsets", T::kFloat4x16, 0, 16}, {"gWeights", T::kFloat4x16, 16, 16}, {"s0", T::kSampler2D, 0, 1}};
// Registers 0 to 2 and samplers 1 and 2 match kDepthOfFieldPSConstants, because both programs use
// the same depth-of-field helper.
constexpr Constant kCompositePSConstants[] = {
    {"gScale", T::kFloat, 0, 1},       {"gCap", T::kFloat, 1, 1},         {"gBonus", T::kFloat, 2, 1},
    {"gMultiplayerBonus", T::kFloat, 3, 1}, {"tSharp", T::kSampler2D, 0, 1}, {"tDepth", T::kSampler2D, 1, 1},
    {"tBlur", T::kSampler2D, 2, 1},    {"tSmoke", T::kSampler2D, 3, 1},   {"tNoise", T::kSampler2D, 4, 1},
    {"tRipple", T::kSampler2D, 5, 1}};
constexpr Constant kDepthOfFieldPSConstants[] = {
    {"gScale", T::kFloat, 0, 1},    {"gCap", T::kFloat, 1, 1},        {"gBonus", T::kFloat, 2, 1},
    {"tSharp", T::kSampler2D, 0, 1}, {"tDepth", T::kSampler2D, 1, 1}, {"tBlur", T::kSampler2D, 2, 1}};
constexpr Constant kEdgeLinePSConstants[] = {
    {"uvScale", T::kFloat2, 0, 1},     {"zScale", T::kFloat, 1, 1},       {"lineColour", T::kFloat4, 2, 1},
    {"bonusFactor", T::kFloat, 3, 1},  {"minMax", T::kFloat2, 4, 1},      {"tImage", T::kSampler2D, 0, 1},
    {"tDepth", T::kSampler2D, 1, 1},   {"tStencil", T::kSampler2D, 2, 1}};
constexpr Constant kTImage[] = {{"tImage", T::kSampler2D, 0, 1}};
constexpr Constant kDistortPSConstants[] = {{"s_BackBuffer", T::kSampler2D, 0, 1},
                                            {"s_NormalMap", T::kSampler2D, 5, 1}};
constexpr Constant kHeightNormalPSConstants[] = {{"s_HeightMap", T::kSampler2D, 0, 1}};

// Used by CityMirrorPS too, so a change here alters both containers.
constexpr float kCityPSLiterals[] = {2.0f, 0.5f, 1.0f, 4.0f, 0.00001f};
constexpr float kCityShadowPSLiterals[] = {0.75f, 1.0f, 0.25f, 1.01f, 0.5f, 2.0f, 4.0f, 0.00001f};
// Six weights cover eleven taps because taps at -k and +k weigh the same; the last five values are
// the tap distances.
constexpr float kGlowBlurPSLiterals[] = {0.199f, 0.176f, 0.121f, 0.065f, 0.027f, 0.009f,
                                         1.0f,   2.0f,   3.0f,   4.0f,   5.0f};
constexpr float kGlowCombinePSLiterals[] = {0.199f,         0.176f,         0.121f,         0.065f,
                                            0.027f,         0.009f,         1.0f / 180.0f,  2.0f / 180.0f,
                                            3.0f / 180.0f,  4.0f / 180.0f,  5.0f / 180.0f};
constexpr float kWaterPSLiterals[] = {0.0002f, -0.0000577078f, 2.0f, 1.0f, 0.06f, 0.5f, 0.1f, 0.8f, 0.4f, 0.35f};
constexpr float kNoiseNormalPSLiterals[] = {0.1f, 0.00390625f, 8.0f, 1.0f, 0.5f};
constexpr float kSkyPSLiterals[] = {0.5f, 0.01f};
constexpr float kBonusPointPSLiterals[] = {4.0f};
constexpr float kCompositePSLiterals[] = {0.05f, 2.0f, 1.0f, 10.0f, 5.0f, 0.25f, 0.2f};
constexpr float kEdgeLinePSLiterals[] = {2.0f, 0.00001f, 1.0f, 0.5f};
constexpr float kCityLitPSLiterals[] = {0.5f, 1.0f};
constexpr float kDownsample4PSLiterals[] = {0.25f};
constexpr float kSoftPointPSLiterals[] = {2.0f, 1.0f};
constexpr float kSparkPSLiterals[] = {0.5f, 0.25f};
constexpr float kRingPSLiterals[] = {2.0f, 1.0f, 16.0f};
constexpr float kDistortPSLiterals[] = {0.05f, 2.0f, 1.0f};
constexpr float kHeightNormalPSLiterals[] = {8.0f, 1.0f, 0.5f};
constexpr float kWhitePSLiterals[] = {1.0f};

// Indexed by program number: the vertex programs come first, then the pixel programs. MakeInfos
// and BuiltinProgramBody compute V and P numbers from the position, so an entry out of place would
// be joined to another program's GLSL body and tag.
const std::array<Spec, kBuiltinProgramCount> kSpecs = {{
    {"V01", "CityVS", 26, kCityVSConstants, kCityVSLiterals, kMeshInputs, kCityValues, 11},
    {"V02", "CityShadowVS", 30, kCityShadowVSConstants, kCityVSLiterals, kMeshInputs, kCityShadowValues, 12},
    {"V03", "CityMirrorVS", 20, kCityMirrorVSConstants, {}, kMeshInputs, kCityMirrorValues, 8},
    {"V04", "ScreenQuadVS", 8, {}, {}, kScreenInputs, kTexcoord0, 1},
    {"V05", "WaterVS", 16, kWaterVSConstants, kCityVSLiterals, kPositionInput, kWaterValues, 6},
    {"V06", "NoiseQuadVS", 10, {}, kNoiseQuadVSLiterals, kPositionInput, kTexcoord0, 1},
    {"V07", "BonusPointVS", 15, kWorldViewProjection, {}, kPointInputs, kBonusPointValues, 2},
    {"V08", "ClipPassVS", 6, {}, {}, kPositionInput, {}, 0},
    {"V09", "LitSpriteVS", 55, kLitSpriteVSConstants, kLitSpriteVSLiterals, kSpriteInputs, kSpriteValues, 3},
    {"V10", "DepthOnlyVS", 9, kWorldViewProjection, {}, kPositionInput, {}, 0},
    {"V11", "LightPointVS", 13, kLightPointVSConstants, {}, kPointInputs, kColour0, 1},
    {"V12", "SparkFlickerVS", 20, kSparkFlickerVSConstants, kSparkFlickerVSLiterals, kSparkFlickerInputs,
     kSparkValues, 2},
    {"V13", "SparkVS", 13, kSparkVSConstants, {}, kSparkInputs, kSparkValues, 2},
    {"V14", "RingVS", 10, {}, {}, kRingInputs, kRingValues, 2},
    {"V15", "OverlayVS", 10, {}, {}, kOverlayInputs, kSpriteValues, 2},
    {"V16", "SolidVS", 9, kViewProj, {}, kPositionInput, {}, 0},
    {"P01", "CityPS", 48, kCityPSConstants, kCityPSLiterals, {}, kCityMirrorValues, 0},
    {"P02", "CityShadowPS", 57, kCityShadowPSConstants, kCityShadowPSLiterals, {}, kCityShadowValues, 0},
    {"P03", "CityMirrorPS", 39, kCityMirrorPSConstants, kCityPSLiterals, {}, kCityMirrorValues, 0, 0x21},
    {"P04", "CopyPS", 5, kT0, {}, {}, kTexcoord0, 0},
    {"P05", "GlowBlurPS", 43, kGlowBlurPSConstants, kGlowBlurPSLiterals, {}, kTexcoord0, 0},
    {"P06", "GlowCombinePS", 50, kGlowCombinePSConstants, kGlowCombinePSLiterals, {}, kTexcoord0, 0},
    {"P07", "WaterPS", 40, kWaterPSConstants, kWaterPSLiterals, {}, kWaterValues, 0},
    {"P08", "NoiseNormalPS", 23, kNoiseNormalPSConstants, kNoiseNormalPSLiterals, {}, kTexcoord0, 0},
    {"P09", "SkyPS", 16, kSkyPSConstants, kSkyPSLiterals, {}, kCityMirrorValues, 0},
    {"P10", "BonusPointPS", 14, kBonusPointPSConstants, kBonusPointPSLiterals, {}, kBonusPointValues, 0},
    {"P11", "Blur16PS", 51, kBlur16PSConstants, {}, {}, kTexcoord0, 0},
    {"P12", "CompositePS", 29, kCompositePSConstants, kCompositePSLiterals, {}, kTexcoord0, 0},
    {"P13", "DepthOfFieldPS", 10, kDepthOfFieldPSConstants, {}, {}, kTexcoord0, 0},
    {"P14", "EdgeLinePS", 29, kEdgeLinePSConstants, kEdgeLinePSLiterals, {}, kTexcoord0, 0},
    {"P15", "CityLitPS", 27, kCityLitPSConstants, kCityLitPSLiterals, {}, kCityValues, 0},
    {"P16", "Downsample4PS", 13, kTImage, kDownsample4PSLiterals, {}, kTexcoord0, 0},
    {"P17", "TexturedColourPS", 5, kSTexture, {}, {}, kSpriteValues, 0},
    {"P18", "SoftPointPS", 8, {}, kSoftPointPSLiterals, {}, kColour0, 0},
    {"P19", "SparkPS", 9, kSTexture, kSparkPSLiterals, {}, kSparkValues, 0},
    {"P20", "RingPS", 12, {}, kRingPSLiterals, {}, kRingValues, 0},
    {"P21", "DistortPS", 8, kDistortPSConstants, kDistortPSLiterals, {}, kTexcoord0, 0},
    {"P22", "HeightNormalPS", 13, kHeightNormalPSConstants, kHeightNormalPSLiterals, {}, kTexcoord0, 0},
    {"P23", "WhitePS", 3, {}, kWhitePSLiterals, {}, {}, 0},
}};

// Derives name, role and tag for every spec. The tag's letter keeps V01 and P01 apart although
// both have number 1.
std::array<BuiltinProgramInfo, kBuiltinProgramCount> MakeInfos() {
  std::array<BuiltinProgramInfo, kBuiltinProgramCount> infos;
  for (uint32_t i = 0; i < kBuiltinProgramCount; ++i) {
    const bool vertex = i < kVertexProgramCount;
    // Numbers start at 1 in each kind: with 16 vertex programs, index 15 is V16, index 16 is P01
    // and index 38 is P23.
    const uint32_t number = vertex ? i + 1 : i - kVertexProgramCount + 1;
    infos[i] = {kSpecs[i].name, kSpecs[i].role, console::MakeShaderTag(vertex ? 'V' : 'P', number)};
  }
  return infos;
}

// The literal values fill float registers 255 downwards, x first; the
// registers below them hold zeros.
std::array<float, 16> LiteralRegisters(std::span<const float> values) {
  std::array<float, 16> registers{};
  // The array holds registers 252 to 255 in rising order, so the first four values land at 12 to
  // 15 and the next four at 8 to 11. With eleven values the last, i = 10, goes to (3 - 2) * 4 + 2
  // = 6. Values past the sixteenth are dropped; the longest list here has eleven.
  for (size_t i = 0; i < values.size() && i < 16; ++i) registers[(3 - i / 4) * 4 + i % 4] = values[i];
  return registers;
}

// Output references: the last `count` instructions, shared out register by
// register (the first registers take the remainder), bit 12 on the last of
// each register.
std::vector<uint32_t> OutputReferences(uint32_t count, uint32_t registers, uint32_t instructions) {
  std::vector<uint32_t> refs;
  // Programs that write no interpolators, such as V08, stop here, which also avoids dividing by
  // zero below.
  if (registers == 0) return refs;
  // Starts so that the last reference falls on the program's last instruction. CityVS has 26
  // instructions and 11 outputs, so this is 15 and the references run from 15 to 25.
  uint32_t next = instructions - count;
  for (uint32_t r = 0; r < registers; ++r) {
    // For CityVS, 11 outputs over 5 registers give 2 each with 1 left over, so the shares are 3,
    // 2, 2, 2, 2. A count below the number of registers would leave the later registers without a
    // reference.
    const uint32_t share = count / registers + (r < count % registers ? 1 : 0);
    for (uint32_t k = 0; k < share; ++k) {
      // For LitSpriteVS, with 3 outputs, 2 registers and 55 instructions, this gives 52, then 53
      // with the flag, then 54 with the flag.
      refs.push_back(next++ | (k + 1 == share ? console::kOutputLastOfRegister : 0));
    }
  }
  return refs;
}

// Packs each value with its list index as the register, so a vertex and a pixel program that share
// a list get identical words.
std::vector<uint32_t> InterpolatorWords(std::span<const Interpolator> values) {
  std::vector<uint32_t> words;
  for (size_t r = 0; r < values.size(); ++r) {
    words.push_back(console::InterpolatorWord(values[r].usage, values[r].index, uint32_t(r), values[r].mask));
  }
  return words;
}

// The role tags of the game's shader files.
const std::array<ShaderFileRole, 11> kFileRoles = {{
    {&image::kShaderFileVertexA, true, console::MakeShaderTag('F', 1)},
    {&image::kShaderFilePixelA, false, console::MakeShaderTag('F', 2)},
    {&image::kShaderFileVertexB, true, console::MakeShaderTag('F', 3)},
    {&image::kShaderFilePixelB1, false, console::MakeShaderTag('F', 4)},
    {&image::kShaderFilePixelB2, false, console::MakeShaderTag('F', 5)},
    {&image::kShaderFileVertexC, true, console::MakeShaderTag('F', 6)},
    {&image::kShaderFilePixelC, false, console::MakeShaderTag('F', 7)},
    {&image::kUiShaderName0, true, console::MakeShaderTag('F', 8), &image::kUiVertexShaderFormat},
    {&image::kUiShaderName0, false, console::MakeShaderTag('F', 9), &image::kUiPixelShaderFormat},
    {&image::kUiShaderName1, true, console::MakeShaderTag('F', 10), &image::kUiVertexShaderFormat},
    {&image::kUiShaderName1, false, console::MakeShaderTag('F', 11), &image::kUiPixelShaderFormat},
}};

}  // namespace

// The reference stays valid until the program ends. An index past the table makes at() throw
// std::out_of_range.
const BuiltinProgramInfo& BuiltinProgram(uint32_t program) {
  // Built on the first call; C++ makes this initialisation happen once even if several threads
  // arrive together.
  static const std::array<BuiltinProgramInfo, kBuiltinProgramCount> infos = MakeInfos();
  return infos.at(program);
}

// Assembles the container description of one program from its spec. It holds no GLSL; the link to
// the GLSL source is the tag placed in the microcode.
ShaderProgram BuiltinShaderProgram(uint32_t program) {
  const Spec& spec = kSpecs.at(program);
  ShaderProgram p;
  p.vertex = program < kVertexProgramCount;
  for (const Constant& c : spec.constants) {
    // Samplers and floats share one list and are told apart by the register set, so equal register
    // numbers remain unambiguous.
    p.constants.push_back(ShaderConstant{std::string(c.name),
                                         IsSampler(c.type) ? console::kRegisterSetSampler : console::kRegisterSetFloat4,
                                         c.reg, c.count, TypeOf(c.type)});
  }
  // Without literals the member keeps its default, which is different from storing a block of
  // sixteen zeros.
  if (!spec.literals.empty()) p.literals = LiteralRegisters(spec.literals);
  // The same tag is the base of source.key in BuiltinProgramSource. Using another one here would
  // break the tie between container and source.
  p.microcode = console::TaggedMicrocode(BuiltinProgram(program).tag, spec.instructions);
  p.program_word2 = p.vertex ? kVertexProgramWord2 : kPixelProgramWord2;
  p.interpolators = InterpolatorWords(spec.interpolators);
  if (p.vertex) {
    // Instruction 0 holds the control flow (and the tag); the fetches follow.
    for (size_t i = 0; i < spec.inputs.size(); ++i) {
      p.inputs.push_back(console::InputWord(uint32_t(i + 1), spec.inputs[i].usage, spec.inputs[i].index));
    }
    // The register count is the number of interpolators, so a longer interpolator list also
    // changes how the outputs are shared out.
    p.outputs = OutputReferences(spec.outputs, uint32_t(spec.interpolators.size()), spec.instructions);
  } else {
    p.pixel_word7 = spec.word7;
  }
  return p;
}

// Builds and serialises the container anew on each call; the caller owns the bytes, and nothing is
// cached.
std::vector<uint8_t> BuiltinContainer(uint32_t program) {
  return console::WriteShaderContainer(BuiltinShaderProgram(program));
}

std::string BuiltinProgramBody(uint32_t program) {
  if (program < kVertexProgramCount) return VertexProgramBody(program + 1);
  const uint32_t number = program - kVertexProgramCount + 1;
  std::string body = ScenePixelProgramBody(number);
  return body.empty() ? ScreenPixelProgramBody(number) : body;
}

// Builds the graphics layer's description of a program. Float constants are left out because the
// body reads them straight from c[].
rex::graphics::ProgramSource BuiltinProgramSource(uint32_t program) {
  using namespace rex::graphics;
  const Spec& spec = kSpecs.at(program);
  const BuiltinProgramInfo& info = BuiltinProgram(program);
  ProgramSource source;
  source.key = console::TaggedShaderKey(info.tag);
  source.stage = program < kVertexProgramCount ? ProgramStage::kVertex : ProgramStage::kPixel;
  // For index 16 this gives "P01 CityPS".
  source.name = fmt::format("{} {}", info.name, info.role);
  for (const Input& input : spec.inputs) {
    source.inputs.push_back({input.usage, input.index});
    // True for BonusPointVS and LightPointVS, whose bodies write o_point_size from PSIZE0.
    if (input.usage == kPointSize) source.point_size = true;
  }
  for (size_t r = 0; r < spec.interpolators.size(); ++r) {
    source.interpolators.push_back({uint8_t(r), spec.interpolators[r].mask});
  }
  for (const Constant& c : spec.constants) {
    // Passes on the dimension the body samples with, so the city programs' s1 arrives as a cube
    // map even though its declared type is 2D.
    if (IsSampler(c.type)) source.samplers.push_back({uint8_t(c.reg), SampledAs(c.type)});
  }
  source.body = BuiltinProgramBody(program);
  // Depends on the program number and not on a field of the spec, so renumbering the vertex
  // programs means changing this line as well.
  source.sparks = program == VertexProgram(12) || program == VertexProgram(13);
  return source;
}

// Registers every index in order, pixel programs included. A program whose number is in neither
// body table would still be registered, with an empty body.
void RegisterBuiltinPrograms(rex::graphics::ProgramRegistry& registry) {
  for (uint32_t i = 0; i < kBuiltinProgramCount; ++i) registry.Register(BuiltinProgramSource(i));
}

std::span<const ShaderFileRole> ShaderFileRoles() { return kFileRoles; }

// Gives the path of one of the game's shader files. Roles without a format already name the whole
// path; the interface roles name a shader once and use separate vertex and pixel formats to get
// two paths from it.
std::string ShaderFilePath(const ShaderFileRole& role) {
  if (role.format == nullptr) return std::string(role.file->text);
  // The format's one %s takes the name, as the interface's start-up does.
  const std::string_view format = role.format->text;
  const size_t at = format.find("%s");
  // A format without %s is the whole path, and the role's name is then not used.
  if (at == std::string_view::npos) return std::string(format);
  // Skips the two characters of %s: a format "dir/%s.bin" with the name "x" gives "dir/x.bin". The
  // text is spliced in and never run through a formatter, so other percent signs stay as they are.
  return std::string(format.substr(0, at)) + std::string(role.file->text) + std::string(format.substr(at + 2));
}

// Makes a minimal container whose role shows in its kind and tag: it has no constants, literals,
// interpolators or outputs. The F tags keep these apart from the V and P tags of the built-in
// programs.
std::vector<uint8_t> ShaderFileContainer(const ShaderFileRole& role) {
  ShaderProgram p;
  p.vertex = role.vertex;
  // Two instructions are enough: number 0 for control flow and the tag, and number 1, which the
  // position input below names as its fetch.
  p.microcode = console::TaggedMicrocode(role.tag, 2);
  p.program_word2 = p.vertex ? kVertexProgramWord2 : kPixelProgramWord2;
  if (p.vertex) p.inputs.push_back(console::InputWord(1, kPosition, 0));
  return console::WriteShaderContainer(p);
}

}  // namespace zt::guest::shaders

#pragma once
// The spark engine's entries of the image-data registry: its constants, the
// functions reached by address (the overridable emission steps, the spark
// shapes' operations) and the shapes' class tables. Included from
// image_data.h; listed in kAll through kFireworksValues.
#include <array>
#include <numbers>

namespace zt::guest::image {

// --- Fireworks and sparks: constants -----------------------------------
// Added to the y lane of every new spark's acceleration.
inline constexpr Float kConstGravity{"ConstGravity", 0, -9.8f};
// Turns a 32-bit random word into a fraction.
inline constexpr Float kRandomScale{"RandomScale", 0x8200092C, 0x1p-32f};
// Turns a 32-bit random word into a spark's starting angle.
inline constexpr Float kSparkAngleScale{"SparkAngleScale", 0, float(2.0 * std::numbers::pi * 0x1p-32)};
// The height of one texture row of the spark texture.
inline constexpr Float kSparkRowHeight{"SparkRowHeight", 0, 0.125f};
// The ring shape: the centre of a ray's jitter and the full turn.
// The ring shape's jitter centre is the game's half at 0x820006E4, which play reads too.
inline constexpr Float kRingJitterCentre{"half (ring jitter centre, play)", 0x820006E4, 0.5f};
inline constexpr Float kRingFullTurn{"ring shape full turn", 0x82008D34, float(2.0 * std::numbers::pi)};
// The rotated shape: a random word to an angle, to a spread in [-1, 1), and
// the second rotation's spread.
inline constexpr Float kRotatedAngleScale{"rotated shape angle scale", 0x82001F60,
                                          float(2.0 * std::numbers::pi * 0x1p-32)};
inline constexpr Float kRotatedSpreadScale{"rotated shape spread scale", 0x82001F48, 0x1p-31f};
inline constexpr Float kRotatedSpread{"rotated shape second spread", 0x82003A5C, 0.25f};
// A colour byte b becomes (1 + b 2^-23) x scale + bias (b / 255 with these),
// and a colour c packs to the low byte of 3.0 - c x pack scale.
inline constexpr float kUnpackScaleValue = float(0x1p23 / 255.0);
inline constexpr float kPackScaleValue = float(-255.0 * 0x1p-22);
inline constexpr Float kColourUnpackScaleX{"ColourUnpackScale x", 0x82001EC0, kUnpackScaleValue};
inline constexpr Float kColourUnpackScaleY{"ColourUnpackScale y", 0x82001EC4, kUnpackScaleValue};
inline constexpr Float kColourUnpackScaleZ{"ColourUnpackScale z", 0x82001EC8, kUnpackScaleValue};
inline constexpr Float kColourUnpackScaleW{"ColourUnpackScale w", 0x82001ECC, kUnpackScaleValue};
inline constexpr Float kColourUnpackBiasX{"ColourUnpackBias x", 0x82001ED0, -kUnpackScaleValue};
inline constexpr Float kColourUnpackBiasY{"ColourUnpackBias y", 0x82001ED4, -kUnpackScaleValue};
inline constexpr Float kColourUnpackBiasZ{"ColourUnpackBias z", 0x82001ED8, -kUnpackScaleValue};
inline constexpr Float kColourUnpackBiasW{"ColourUnpackBias w", 0x82001EDC, -kUnpackScaleValue};
inline constexpr Float kColourPackScaleX{"ColourPackScale x", 0x820036C0, kPackScaleValue};
inline constexpr Float kColourPackScaleY{"ColourPackScale y", 0x820036C4, kPackScaleValue};
inline constexpr Float kColourPackScaleZ{"ColourPackScale z", 0x820036C8, kPackScaleValue};
inline constexpr Float kColourPackScaleW{"ColourPackScale w", 0x820036CC, kPackScaleValue};

// --- Fireworks and sparks: console places ------------------------------
// The two emission steps, where the game program's spark-limit overrides
// stand.
inline constexpr Address kSparkEmitA{"SparkEmitA", 0x820E5D10, 4};
inline constexpr Address kSparkEmitB{"SparkEmitB", 0x820E5FB8, 4};
// The shader set of the spark pass.
inline constexpr Address kSparkShaderSet{"spark shader set", 0x822E7F84, 4};
// The ball shape's class table (the image's), the others' (chosen).
inline constexpr Address kSparkShapeBallClassTable{"SparkShapeBall class table", 0x82008D50, 8};
inline constexpr uint32_t kFireworksChosen = kChosenBase + 0xA5000;
inline constexpr Address kSparkShapeBaseClassTable{"SparkShape class table", kFireworksChosen + 0x000, 8};
inline constexpr Address kSparkShapeShellClassTable{"SparkShapeShell class table", kFireworksChosen + 0x010, 8};
inline constexpr Address kSparkShapeRingClassTable{"SparkShapeRing class table", kFireworksChosen + 0x020, 8};
inline constexpr Address kSparkShapePointsClassTable{"SparkShapePoints class table", kFireworksChosen + 0x030, 8};
inline constexpr Address kSparkShapeCircleClassTable{"SparkShapeCircle class table", kFireworksChosen + 0x040, 8};
// The shapes' operations, reached through their class tables.
inline constexpr Address kSparkShapeDestroy{"SparkShapeDestroy", kFireworksChosen + 0x100, 4};
inline constexpr Address kSparkShapeBallGenerate{"SparkShapeBallGenerate", kFireworksChosen + 0x104, 4};
inline constexpr Address kSparkShapeShellGenerate{"SparkShapeShellGenerate", kFireworksChosen + 0x108, 4};
inline constexpr Address kSparkShapeRingGenerate{"ShapeRotatedSpawn", kFireworksChosen + 0x10C, 4};
inline constexpr Address kSparkShapePointsGenerate{"SparkShapePointsGenerate", kFireworksChosen + 0x110, 4};
inline constexpr Address kSparkShapeCircleGenerate{"ShapeRingSpawn", kFireworksChosen + 0x114, 4};
// The rotation of three angles that the rotated shape takes twice a spark.
inline constexpr Address kBurstRotationMatrix{"BurstRotationMatrix", kFireworksChosen + 0x118, 4};
// The spark pass and the renderer's shader-set binding it calls.
inline constexpr Address kDrawSparkBuffersEntry{"DrawSparkBuffers", kFireworksChosen + 0x11C, 4};
inline constexpr Address kBindShaderSetEntry{"BindShaderSet", kFireworksChosen + 0x120, 4};

inline constexpr const Value* kFireworksList[] = {
    &kConstGravity, &kRandomScale, &kSparkAngleScale, &kSparkRowHeight, &kRingJitterCentre,
    &kRingFullTurn, &kRotatedAngleScale, &kRotatedSpreadScale, &kRotatedSpread, &kColourUnpackScaleX,
    &kColourUnpackScaleY, &kColourUnpackScaleZ, &kColourUnpackScaleW, &kColourUnpackBiasX, &kColourUnpackBiasY,
    &kColourUnpackBiasZ, &kColourUnpackBiasW, &kColourPackScaleX, &kColourPackScaleY, &kColourPackScaleZ,
    &kColourPackScaleW, &kSparkEmitA, &kSparkEmitB, &kSparkShaderSet, &kSparkShapeBallClassTable,
    &kSparkShapeBaseClassTable, &kSparkShapeShellClassTable, &kSparkShapeRingClassTable,
    &kSparkShapePointsClassTable, &kSparkShapeCircleClassTable, &kSparkShapeDestroy, &kSparkShapeBallGenerate,
    &kSparkShapeShellGenerate, &kSparkShapeRingGenerate, &kSparkShapePointsGenerate, &kSparkShapeCircleGenerate,
    &kBurstRotationMatrix, &kDrawSparkBuffersEntry, &kBindShaderSetEntry,
};
inline constexpr auto kFireworksValues = std::to_array(kFireworksList);

}  // namespace zt::guest::image

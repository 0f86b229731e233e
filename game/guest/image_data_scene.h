#pragma once
// The registry's entries for the camera, paths and scene: the constants of
// the matrix library, the sines and random directions, the camera shake,
// the song paths and the camera update, and the scene's own places.
// Included by image_data.h; the rules there hold (values by role, addresses
// only where they are known, chosen addresses in the chosen region).
#include <array>
#include <cstddef>
#include <cstdint>

namespace zt::guest::image {

// --- Matrix library ---------------------------------------------------------
// The game's zero and one, read at every use by the matrix operations.
inline constexpr const Float& kConstZero = kClearedFieldFloat;
inline constexpr const Float& kConstOne = kUnitFloat;
// The numerator of the view projection's perspective divide (the same
// image float that the music stream's reset stores as its volume).
inline constexpr const Float& kViewProjectNumerator = kMusicStreamResetVolume;

// --- Sines and random directions ---------------------------------------------
// The 24-term series of the scalar sine and cosine, as six vectors of four:
// sine y^1..y^7, y^9..y^15, y^17..y^23, cosine y^0..y^6, y^8..y^14, y^16..y^22.
inline constexpr std::array<Float, 24> kSinCosSeries{{
    {"sine series y^1", 0, 1.0f},
    {"sine series y^3", 0, float(-1.0 / 6.0)},
    {"sine series y^5", 0, float(1.0 / 120.0)},
    {"sine series y^7", 0, float(-1.0 / 5040.0)},
    {"sine series y^9", 0, float(1.0 / 362880.0)},
    {"sine series y^11", 0, float(-1.0 / 39916800.0)},
    {"sine series y^13", 0, float(1.0 / 6227020800.0)},
    {"sine series y^15", 0, float(-1.0 / 1307674368000.0)},
    {"sine series y^17", 0, float(1.0 / 355687428096000.0)},
    {"sine series y^19", 0, float(-1.0 / 121645100408832000.0)},
    {"sine series y^21", 0, float(1.0 / 51090942171709440000.0)},
    {"sine series y^23", 0, float(-1.0 / 25852016738884976640000.0)},
    {"cosine series y^0", 0, 1.0f},
    {"cosine series y^2", 0, float(-1.0 / 2.0)},
    {"cosine series y^4", 0, float(1.0 / 24.0)},
    {"cosine series y^6", 0, float(-1.0 / 720.0)},
    {"cosine series y^8", 0, float(1.0 / 40320.0)},
    {"cosine series y^10", 0, float(-1.0 / 3628800.0)},
    {"cosine series y^12", 0, float(1.0 / 479001600.0)},
    {"cosine series y^14", 0, float(-1.0 / 87178291200.0)},
    {"cosine series y^16", 0, float(1.0 / 20922789888000.0)},
    {"cosine series y^18", 0, float(-1.0 / 6402373705728000.0)},
    {"cosine series y^20", 0, float(1.0 / 2432902008176640000.0)},
    {"cosine series y^22", 0, float(-1.0 / 1124000727777607680000.0)},
}};
inline constexpr Float kFullTurn{"full turn", 0, 6.28318548f};
inline constexpr Float kFullTurnReciprocal{"full turn reciprocal", 0, 0.159154937f};
// The short polynomials of the axis rotation and the random direction:
// SinCoefficients (element 0 unused; x^3, x^5, x^7) and CosCoefficients
// (x^0, x^2, x^4, x^6).
inline constexpr std::array<Float, 4> kSinCoefficients{{
    {"short sine x^1 (unused)", 0, 1.0f},
    {"short sine x^3", 0, float(-1.0 / 6.0)},
    {"short sine x^5", 0, float(1.0 / 120.0)},
    {"short sine x^7", 0, float(-1.0 / 5040.0)},
}};
inline constexpr std::array<Float, 4> kCosCoefficients{{
    {"short cosine x^0", 0, 1.0f},
    {"short cosine x^2", 0, float(-1.0 / 2.0)},
    {"short cosine x^4", 0, float(1.0 / 24.0)},
    {"short cosine x^6", 0, float(-1.0 / 720.0)},
}};
// The random direction: the fourth angle, the scale from a random word to
// the angle and its base (the base is the path basis weight Ke below); the
// wrap constants' lane y is the angle period, lane w its reciprocal.
inline constexpr Float kRandomAngleW{"random direction fourth angle", 0, 0.25f};
inline constexpr Float kRandomAngleScale{"random direction angle scale", 0, 2.32830644e-10f};
inline constexpr std::array<Float, 4> kAngleWrapConstants{{
    {"angle wrap constant x", 0, 0.0f},
    {"angle wrap period", 0, 6.28318548f},
    {"angle wrap constant z", 0, 0.0f},
    {"angle wrap constant w", 0, 0.159154937f},
}};

// --- Camera shake ---------------------------------------------------------------
inline constexpr Float kShakeRampTime{"shake ramp time", 0, 0.25f};
inline constexpr Float kShakeRampFactor{"shake ramp factor", 0, 4.0f};
inline constexpr Float kShakePhaseFactor{"shake phase factor", 0, 65536.0f};
inline constexpr Float kShakeNoiseFactor{"shake noise factor", 0, 1.0f};
inline constexpr Float kShakeAngleFactor{"shake angle factor", 0, 0.1f};
inline constexpr Float kShakeDecayFactor{"shake decay factor", 0, 0.9f};
inline constexpr Float kNoiseFractionScale{"noise fraction scale", 0, 1.0f / 65536.0f};
inline constexpr Float kNoiseHalfTurn{"noise half turn", 0, 3.14159274f};
inline constexpr Float kNoiseHalf{"noise half", 0, 0.5f};
inline constexpr Float kNoiseScale{"noise scale", 0, 1.0f / 1073741824.0f};
// The number of updates per second (set at start-up from the refresh rate).
inline constexpr const Address& kGameFrameRate = kRefreshRate;

// --- Song paths ---------------------------------------------------------------
inline constexpr Float kSplineScaleXY{"spline x and y scale", 0, 1.0f};
inline constexpr Float kSplineScaleZ{"spline z scale", 0, 1.0f};
inline constexpr Float kNearestPointStart{"nearest path point start distance", 0, 1.0e30f};
// The five weights of the path curve (Catmull-Rom: 5, 2, 3, 4, one half).
// Ke is also the camera's field-of-view factor and the random angle base.
inline constexpr Float kPathBasisKa{"path basis Ka", 0, 5.0f};
inline constexpr Float kPathBasisKb{"path basis Kb", 0, 2.0f};
inline constexpr Float kPathBasisKc{"path basis Kc", 0, 3.0f};
inline constexpr Float kPathBasisKd{"path basis Kd", 0, 4.0f};
inline constexpr Float kPathBasisKe{"path basis Ke", 0, 0.5f};
inline constexpr const Float& kFovHalf = kPathBasisKe;
inline constexpr const Float& kRandomAngleBase = kPathBasisKe;
inline constexpr String kDbgPathWithoutLeads{"debug text: path without lead points", 0, 64,
                                             "EvaluatePath: no lead points, wrapping\n"};
// The endings of a path's lead-in and lead-out files.
inline constexpr String kLeadInSuffix{"lead-in file ending", 0, 16, "_In.spl"};
inline constexpr String kLeadOutSuffix{"lead-out file ending", 0, 16, "_Out.spl"};
// The known functions of the song paths (the edition's camera-speed
// overrides stand in their places).
inline constexpr Address kEvaluatePath{"EvaluatePath", 0x82085F08, 4};

// --- Camera update ----------------------------------------------------------------
// The projection's depth terms, the ones the game object's constructor
// builds its first projection with.
inline constexpr const Float& kDepthScale = kProjectionDepthD1;
inline constexpr const Float& kDepthOffset = kProjectionDepthD2;
inline constexpr Float kMirrorScaleY{"mirror y scale", 0, -1.0f};
// The options block's vertical shift of the projected image (+36).
inline constexpr uint32_t kProjectionYOffsetOffset = 36;

// Chosen: functions from kChosenBase + 0xD600, globals from + 0x46000.
inline constexpr uint32_t kSceneFunctions = kChosenBase + 0xD600;
inline constexpr uint32_t kSceneGlobals = kChosenBase + 0x46000;
// The water plane term of the mirror, set by the renderer from the scene.
inline constexpr Address kReflectionPlaneTerm{"ReflectionPlaneTerm", kSceneGlobals + 0x0, 4};
// The point a path without points gives (three floats).
inline constexpr Address kPathRestPoint{"path rest point", kSceneGlobals + 0x10, 12};
inline constexpr Address kCameraUpdateEntry{"CameraUpdate", kSceneFunctions + 0x00, 4};
inline constexpr Address kLoadSplineFileEntry{"LoadSplineFile", kSceneFunctions + 0x04, 4};
inline constexpr Address kPathPointAtEntry{"PathPointAt", kSceneFunctions + 0x08, 4};
inline constexpr Address kFindNearestPathPointEntry{"FindNearestPathPoint", kSceneFunctions + 0x0C, 4};

namespace detail {
inline constexpr const Value* kSceneFixed[] = {
    &kFullTurn, &kFullTurnReciprocal, &kRandomAngleW, &kRandomAngleScale, &kShakeRampTime, &kShakeRampFactor,
    &kShakePhaseFactor, &kShakeNoiseFactor, &kShakeAngleFactor, &kShakeDecayFactor, &kNoiseFractionScale,
    &kNoiseHalfTurn, &kNoiseHalf, &kNoiseScale, &kSplineScaleXY, &kSplineScaleZ, &kNearestPointStart,
    &kPathBasisKa, &kPathBasisKb, &kPathBasisKc, &kPathBasisKd, &kPathBasisKe, &kDbgPathWithoutLeads,
    &kLeadInSuffix, &kLeadOutSuffix, &kPathRestPoint,
    &kEvaluatePath, &kMirrorScaleY, &kReflectionPlaneTerm, &kCameraUpdateEntry,
    &kLoadSplineFileEntry, &kPathPointAtEntry, &kFindNearestPathPointEntry,
};
constexpr size_t kSceneFixedCount = sizeof(kSceneFixed) / sizeof(kSceneFixed[0]);
constexpr size_t kSceneValueCount = kSceneFixedCount + 24 + 3 * 4;
constexpr std::array<const Value*, kSceneValueCount> MakeSceneValues() {
  std::array<const Value*, kSceneValueCount> all{};
  size_t n = 0;
  for (const Value* v : kSceneFixed) all[n++] = v;
  for (const Float& f : kSinCosSeries) all[n++] = &f;
  for (const Float& f : kSinCoefficients) all[n++] = &f;
  for (const Float& f : kCosCoefficients) all[n++] = &f;
  for (const Float& f : kAngleWrapConstants) all[n++] = &f;
  return all;
}
}  // namespace detail
inline constexpr auto kSceneValues = detail::MakeSceneValues();

}  // namespace zt::guest::image

#pragma once
// The registry's entries for the game's three audio effects (the pitch
// shift, the echo and the output analyser) and the spectrum analysis of the
// music output: their image constants, class tables and the chosen places
// of their class operations. Included by image_data.h; the rules there
// hold. The values are our own defaults; the player's game image supplies
// the real ones.
#include <cstdint>

namespace zt::guest::image {

// --- Spectrum analysis -------------------------------------------------------
// K, the smoothing factor of the energy and the bands (the game's half).
inline constexpr const Float& kSpectrumSmoothing = kRingJitterCentre;  // 0x820006E4
// The factor of the visualizer's magnitudes.
inline constexpr Float kSpectrumScale{"spectrum scale", 0, 1.0f};
// The transform's full turn, triple-angle factor and 45-degree radicand.
inline constexpr Float kSpectrumFullTurn{"spectrum transform full turn", 0, 6.28318548f};
inline constexpr Float kSpectrumTripleAngle{"spectrum transform triple-angle factor", 0, 3.0f};
inline constexpr Float kSpectrumRootRadicand{"spectrum transform 45-degree radicand", 0, 2.0f};

// --- Output analyser (effect slot 2) -------------------------------------------
// Parameter 0's bounds are the slot descriptor's (the pitch shift range);
// the fixed value at +16 is the game's 0x82000944.
inline constexpr const Float& kAnalyserMinimum = kPitchShiftMinimum;  // 0x820086F0
inline constexpr const Float& kAnalyserMaximum = kPitchShiftMaximum;  // 0x820086F4
inline constexpr const Float& kAnalyserFixedValue = kPlayUpY;         // 0x82000944
inline constexpr Address kOutputAnalyserClassTable{"OutputAnalyserEffect class table", 0x82003A8C, 32};

// --- Echo (effect slot 1) ------------------------------------------------------
// Construction values: gain, delay time (seconds) and parameter 2.
inline constexpr Float kEchoInitialGain{"echo initial gain", 0, 0.5f};
inline constexpr Float kEchoInitialDelayTime{"echo initial delay time", 0, 0.4f};
inline constexpr Float kEchoInitialParam2{"echo initial parameter 2", 0, 0.5f};
// The double whose arc tangent shapes the repeats' filter (0.5).
inline constexpr Double kEchoFilterArgument{{"echo filter argument, high word", 0, 0x3FE00000},
                                            {"echo filter argument, low word", 0, 0}};
// Upper bounds: M0 of the delay time, M1 (E, also the filter's) of the
// gain, M2 (F, the filter's gain) of parameter 2; S turns seconds into
// samples; G is the ring length per channel in samples (at most 48000).
inline constexpr Float kEchoDelayTimeBound{"echo delay time bound (M0)", 0x82000CD8, 1.0f};
inline constexpr Float kEchoGainBound{"echo gain bound (M1, E)", 0x82000CCC, 1.0f};
inline constexpr Float kEchoParam2Bound{"echo parameter 2 bound (M2, F)", 0x82000CE4, 0.5f};
inline constexpr Float kEchoSamplesPerSecond{"echo samples per second (S)", 0x82000CC4, 48000.0f};
inline constexpr Word kEchoRingLength{"echo ring length per channel (G)", 0, 48000};

// --- Pitch shift (effect slot 0) -----------------------------------------------
inline constexpr Float kPitchShiftLowerBound{"pitch shift parameter 0 lower bound", 0x82008820, -1.0f};
inline constexpr Float kPitchShiftUpperBound{"pitch shift parameter 0 upper bound", 0x82008824, 1.0f};
// The value last handed to the processor starts here, so the first block
// sets the pitch.
inline constexpr const Float& kPitchShiftAppliedStart = kPlayUpY;  // 0x82000944
inline constexpr String kPitchShiftNotFiniteText{"pitch shift text: not finite", 0x82008844, 12, "not finite\n"};
inline constexpr Double kPitchShiftOutputGain{{"pitch shift output gain, high word", 0x82008850, 0x3FF00000},
                                              {"pitch shift output gain, low word", 0x82008854, 0}};
inline constexpr Double kPitchShiftInputGain{{"pitch shift input gain, high word", 0x82008858, 0x3FF00000},
                                             {"pitch shift input gain, low word", 0x8200885C, 0}};
inline constexpr Address kPitchShiftClassTable{"PitchShiftEffect class table", 0x82008860, 32};

// --- Effects: chosen places ------------------------------------------------------
inline constexpr uint32_t kEffectsChosen = kChosenBase + 0xB8000;
inline constexpr Address kEchoClassTable{"EchoEffect class table", kEffectsChosen + 0x000, 32};
// The class operations.
inline constexpr Address kPitchShiftGetInfoEntry{"PitchShiftEffectGetInfo", kEffectsChosen + 0x100, 4};
inline constexpr Address kPitchShiftGetParamEntry{"PitchShiftEffectGetParam", kEffectsChosen + 0x104, 4};
inline constexpr Address kPitchShiftSetParamEntry{"PitchShiftEffectSetParam", kEffectsChosen + 0x108, 4};
inline constexpr Address kPitchShiftReleaseEntry{"PitchShiftEffectRelease", kEffectsChosen + 0x10C, 4};
inline constexpr Address kPitchShiftProcessEntry{"PitchShiftEffectProcess", kEffectsChosen + 0x110, 4};
inline constexpr Address kEchoAddRefEntry{"EchoEffectAddRef", kEffectsChosen + 0x140, 4};
inline constexpr Address kEchoReleaseEntry{"EchoEffectRelease", kEffectsChosen + 0x144, 4};
inline constexpr Address kEchoGetInfoEntry{"EchoEffectGetInfo", kEffectsChosen + 0x148, 4};
inline constexpr Address kEchoGetParamEntry{"EchoEffectGetParam", kEffectsChosen + 0x14C, 4};
inline constexpr Address kEchoSetParamEntry{"EchoEffectSetParam", kEffectsChosen + 0x150, 4};
inline constexpr Address kEchoGetCreationWordEntry{"EchoEffectGetCreationWord", kEffectsChosen + 0x154, 4};
inline constexpr Address kEchoProcessEntry{"EchoEffectProcess", kEffectsChosen + 0x158, 4};
inline constexpr Address kEchoInitEntry{"EchoEffectInit", kEffectsChosen + 0x15C, 4};
inline constexpr Address kAnalyserGetParamEntry{"OutputAnalyserEffectGetParam", kEffectsChosen + 0x180, 4};
inline constexpr Address kAnalyserSetParamEntry{"OutputAnalyserEffectSetParam", kEffectsChosen + 0x184, 4};
inline constexpr Address kAnalyserReleaseEntry{"EffectSlot2Release", kEffectsChosen + 0x188, 4};
inline constexpr Address kAnalyserProcessEntry{"AnalyseOutputFrame", kEffectsChosen + 0x18C, 4};

inline constexpr const Value* kEffectsValues[] = {
    &kSpectrumScale, &kSpectrumFullTurn, &kSpectrumTripleAngle, &kSpectrumRootRadicand, &kOutputAnalyserClassTable,
    &kEchoInitialGain, &kEchoInitialDelayTime, &kEchoInitialParam2, &kEchoFilterArgument.high,
    &kEchoFilterArgument.low, &kEchoDelayTimeBound, &kEchoGainBound, &kEchoParam2Bound, &kEchoSamplesPerSecond,
    &kEchoRingLength, &kPitchShiftLowerBound, &kPitchShiftUpperBound, &kPitchShiftNotFiniteText,
    &kPitchShiftOutputGain.high, &kPitchShiftOutputGain.low, &kPitchShiftInputGain.high,
    &kPitchShiftInputGain.low, &kPitchShiftClassTable, &kEchoClassTable, &kPitchShiftGetInfoEntry,
    &kPitchShiftGetParamEntry, &kPitchShiftSetParamEntry, &kPitchShiftReleaseEntry, &kPitchShiftProcessEntry,
    &kEchoAddRefEntry, &kEchoReleaseEntry, &kEchoGetInfoEntry, &kEchoGetParamEntry, &kEchoSetParamEntry,
    &kEchoGetCreationWordEntry, &kEchoProcessEntry, &kEchoInitEntry, &kAnalyserGetParamEntry,
    &kAnalyserSetParamEntry, &kAnalyserReleaseEntry, &kAnalyserProcessEntry,
};

}  // namespace zt::guest::image

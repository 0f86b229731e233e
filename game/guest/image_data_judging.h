#pragma once
// The registry's entries for the rhythm gameplay's players and presses: the
// player slots and meter, hit judging and its actions, the note arrows and
// the controllers. Included by image_data.h after image_data_gameplay.h; the
// rules there hold. The values are our own defaults; the player's game
// image supplies the real ones.
#include <cstdint>

namespace zt::guest::image {

// --- Constants shared with entries above ------------------------------------
// 0x82000848 is also the trigger test threshold, 0x8200085C the motor
// strength at start and the upper edge of the arrow band, 0x82000944 the
// floor below which a far press is retried one music loop earlier, and the
// double at 0x820008D0 the height easing power of the arrows.
inline constexpr Float kTriggerThreshold = kPickRateFactor;
inline constexpr Float kMotorStrengthStart = kPlayK085C;
inline constexpr Float kArrowBandTop = kPlayK085C;
inline constexpr Float kJudgeRetryFloor = kPlayUpY;
inline constexpr Double kArrowHeightPower = kFaderRelaxBase;
// The options byte that the one-player variants set is also the timed
// press mode of the arrows.
inline constexpr Address kTimedPressMode = kOptionsVariantByte;

// --- Player slots and meter ----------------------------------------------------
inline constexpr Float kOptionTimeLimit{"options: option mode length (meter step)", 0x821A0418, 8.0f};
inline constexpr Float kMeterRestart{"options: meter restart value", 0x821A04AC, 0.5f};
inline constexpr Float kOptionBonusFactor{"option bonus factor", 0x821A0540, 100.0f};
inline constexpr Float kFullLoopDecay{"full-meter loop volume decay", 0x821A0770, 0.99f};
inline constexpr Float kFullLoopStartVolume{"full-meter loop start volume", 0x821A0774, 1.0f};
inline constexpr String kOptionEndedEvent{"event: option mode ended", 0x82002388, 24, "OptionEnded"};

// --- Hit judging and scoring ---------------------------------------------------
inline constexpr Float kTopGradeEventValue{"judging constant K0A74 (top-grade event value)", 0x82000A74, 10.0f};
inline constexpr String kAccuracyOutOfRange{"debug text: accuracy out of range", 0x82000A78, 16, "accuracy %f\n"};
inline constexpr Float kOptionPointsFactor{"judging constant K0A88 (option points factor)", 0x82000A88, 1.5f};
inline constexpr Float kPlainPointsFactor{"judging constant K0A8C (plain points factor)", 0x82000A8C, 1.0f};
inline constexpr String kNoteHitEvent{"event: note hit", 0x82000A90, 8, "NoteHit"};
inline constexpr Float kLevelDistanceScale{"judging constant K0A98 (level distance scale)", 0x82000A98, 0.01f};
inline constexpr const Float& kOptionStepFactor = kRingBurstSize;  // one entry at this address
// The judging constant K0A0C: the fader-target scale of a graded hit and
// the speed value above which a miss costs the higher loss.
inline constexpr const Float& kJudgeK0A0C = kBurstSecondTilt;  // one entry at this address
inline constexpr Address kLastHitAccuracy{"LastHitAccuracy", 0x821A0450, 16};
inline constexpr Float kMissStepThreshold{"options: miss step threshold", 0x821A04BC, 1.0f};
inline constexpr Address kUnlockFireworksByte{"options: unlock-fireworks byte", 0x821A04D1, 1};
inline constexpr const Float& kTopGradeThreshold = kBurstQualityBoost;  // one entry at this address
inline constexpr const Float& kFivePointThreshold = kSectionThresholdA;  // one entry at this address
inline constexpr const Float& kThreePointThreshold = kSectionThresholdB;  // one entry at this address
inline constexpr Float kScoreExponent{"options: score exponent", 0x821A0510, 2.0f};
inline constexpr Float kScoreFactor{"options: score factor", 0x821A0514, 100.0f};
inline constexpr Float kLevelSpeedStep0{"level 0 speed step", 0x821A0420, 0.01f};
inline constexpr Float kLevelSpeedStep1{"level 1 speed step", 0x821A0424, 0.01f};
inline constexpr Float kLevelSpeedStep2{"level 2 speed step", 0x821A0428, 0.01f};
// The return address of judging's unlock check, by which the host's unlock
// override knows its caller.
inline constexpr Address kJudgeUnlockReturn{"JudgeHit unlock-check return address", 0x82066B18, 4};

// --- Hit actions ---------------------------------------------------------------
inline constexpr Float kSoundIndexScaleB{"hit-sound constant K0A04 (index scale)", 0x82000A04, 3.0f * 0x1p-32f};
inline constexpr Float kSoundIndexScaleA{"hit-sound constant K0A08 (first index scale)", 0x82000A08, 3.0f * 0x1p-32f};
inline constexpr String kSpeedBelowFloor{"debug text: speed accuracy below floor", 0x82000A10, 32, "ApplySpeedAction: %f\n"};
inline constexpr const Float& kMeterStepFactor = kPaletteKeyStepFour;  // one entry at this address
inline constexpr Float kGradeSoundVolume{"options: grade sound volume", 0x821A0478, 1.0f};
inline constexpr Float kMissSoundVolume{"options: miss sound volume", 0x821A0480, 1.0f};
inline constexpr Float kSpeedGain{"speed gain per accuracy", 0x821A0518, 0.05f};
inline constexpr Address kSpeedLossLow{"speed losses, low speed (per level)", 0x821A051C, 12};
inline constexpr Address kSpeedLossHigh{"speed losses, high speed (per level)", 0x821A0528, 12};
inline constexpr Address kGradeSoundCounters{"grade sound round-robin counters", 0x821BE9D8, 16};
inline constexpr Address kEffectSoundCounters{"effect-kind sound alternation counters", 0x821BE9E8, 40};

// --- Note arrows ---------------------------------------------------------------
inline constexpr const Float& kArrowRiseOffset = kScatterDrag;  // one entry at this address
inline constexpr Double kArrowEasePower{{"arrow ease power, high word", 0x82000D38, 0x3FF00000},
                                        {"arrow ease power, low word", 0x82000D3C, 0}};
// Also the interface's horizontal projection offset in the wide video mode.
inline constexpr Float kArrowBandBottom{"arrow band bottom K0D4C", 0x82000D4C, -0.75f};
inline constexpr Address kLinearMotionByte{"arrow linear motion byte", 0x821A01C4, 1};
inline constexpr Address kScreenLinearRiseByte{"arrow screen-linear rise byte", 0x821BEA10, 1};
inline constexpr const Float& kArrowSize = kArrowSizeFactor;  // one entry at this address
inline constexpr Address kProjectNoteArrows{"ProjectNoteArrows", 0x8206A328, 4};
// Play's functions reached by address (chosen).
inline constexpr uint32_t kJudgingFunctions = kGameplayFunctions + 0x200;
inline constexpr Address kListDestroyEntry{"ListDestroy", kJudgingFunctions + 0x00, 4};
inline constexpr Address kCreateNoteArrowEntry{"CreateNoteArrow", kJudgingFunctions + 0x04, 4};
inline constexpr Address kPickUnlockedFireworkEntry{"PickUnlockedFirework", kJudgingFunctions + 0x08, 4};

// --- Controllers ---------------------------------------------------------------
inline constexpr Float kTriggerTestScale{"trigger test scale", 0x8200084C, 1.0f};
inline constexpr Float kRightStickThreshold{"right stick threshold", 0x82000850, 0.5f};
inline constexpr Float kLeftStickThreshold{"left stick threshold", 0x82000854, 0.5f};
inline constexpr Float kStickTestScale{"stick test scale", 0x82000858, 1.0f};
inline constexpr Float kTriggerScale{"trigger scale", 0x82000860, 1.0f / 255.0f};
inline constexpr Float kStickDownScale{"stick down scale", 0x82000864, -1.0f / 32768.0f};
inline constexpr Float kStickUpScale{"stick up scale", 0x82000868, 1.0f / 32767.0f};
inline constexpr Float kStickRightScale{"stick right scale", 0x8200086C, 1.0f / 32767.0f};
inline constexpr Float kStickLeftScale{"stick left scale", 0x82000870, -1.0f / 32768.0f};
inline constexpr Float kMotorSpeedScale{"motor speed scale", 0x82000874, 65535.0f};
inline constexpr Word kRepeatFirstDelay{"auto-repeat first delay (frames)", 0x821A0190, 20};
inline constexpr Word kRepeatInterval{"auto-repeat interval (frames)", 0x821A0194, 5};

inline constexpr const Value* kJudgingValues[] = {
    &kOptionTimeLimit, &kMeterRestart, &kOptionBonusFactor, &kFullLoopDecay, &kFullLoopStartVolume,
    &kOptionEndedEvent, &kTopGradeEventValue, &kAccuracyOutOfRange, &kOptionPointsFactor, &kPlainPointsFactor,
    &kNoteHitEvent, &kLevelDistanceScale, &kLastHitAccuracy,
    &kMissStepThreshold, &kUnlockFireworksByte, &kScoreExponent, &kScoreFactor, &kLevelSpeedStep0, &kLevelSpeedStep1,
    &kLevelSpeedStep2, &kJudgeUnlockReturn, &kSoundIndexScaleB, &kSoundIndexScaleA,
    &kSpeedBelowFloor, &kGradeSoundVolume, &kMissSoundVolume, &kSpeedGain, &kSpeedLossLow,
    &kSpeedLossHigh, &kGradeSoundCounters, &kEffectSoundCounters, &kArrowEasePower.high,
    &kArrowEasePower.low, &kArrowBandBottom, &kLinearMotionByte, &kScreenLinearRiseByte, &kProjectNoteArrows, &kListDestroyEntry, &kCreateNoteArrowEntry, &kPickUnlockedFireworkEntry,
    &kTriggerTestScale,
    &kRightStickThreshold, &kLeftStickThreshold, &kStickTestScale, &kTriggerScale, &kStickDownScale,
    &kStickUpScale, &kStickRightScale, &kStickLeftScale, &kMotorSpeedScale, &kRepeatFirstDelay,
    &kRepeatInterval,
};

}  // namespace zt::guest::image

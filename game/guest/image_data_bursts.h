#pragma once
// The bursts' entries of the image-data registry: the firework settings
// files' section names, keys and keywords, the burst dispatch's and the
// builders' constants and game-data floats, and the functions reached by
// address. Included from image_data.h; listed in kAll through kBurstsValues.
#include <array>

namespace zt::guest::image {

// The bursts' chosen places.
inline constexpr uint32_t kBurstsChosen = kChosenBase + 0xE8000;

// --- Firework settings: section names, keys, keywords ---------------------
inline constexpr String kFireworkSectionName0{"firework section name 0", 0x82000FB8, 8, "Low"};
inline constexpr String kFireworkSectionName1{"firework section name 1", 0x82000FB0, 8, "Mid"};
inline constexpr String kFireworkSectionName2{"firework section name 2", 0x82000FA8, 8, "High"};
inline constexpr String kFireworkSectionName3{"firework section name 3", 0x82000F9C, 12, "Best"};
// The 13 keys in look-up order (the order of the section's fields).
inline constexpr String kFireworkKey1{"firework key 1", 0x82000F94, 8, "Count"};
inline constexpr String kFireworkKey2{"firework key 2", 0x82000F88, 12, "SpeedA"};
inline constexpr String kFireworkKey3{"firework key 3", 0x82000F80, 8, "SpeedB"};
inline constexpr String kFireworkKey4{"firework key 4", 0x82000F74, 12, "Life"};
inline constexpr String kFireworkKey5{"firework key 5", 0x82000F68, 12, "Colours"};
inline constexpr String kFireworkKey6{"firework key 6", 0x82000F5C, 12, "Trail"};
inline constexpr String kFireworkKey7{"firework key 7", 0x82000F54, 8, "Double"};
inline constexpr String kFireworkKey8{"firework key 8", 0x82000F48, 12, "Class1"};
inline constexpr String kFireworkKey9{"firework key 9", 0x82000F40, 8, "Tex1"};
inline constexpr String kFireworkKey10{"firework key 10", 0x82000F34, 12, "Spin1"};
inline constexpr String kFireworkKey11{"firework key 11", 0x82000F24, 16, "Class2"};
inline constexpr String kFireworkKey12{"firework key 12", 0x82000F14, 16, "Tex2"};
inline constexpr String kFireworkKey13{"firework key 13", 0x82000F04, 16, "Spin2"};
// Key-scheme keywords in test order: schemes 0, 1, 2, 4, 5, 3, 6, 7, random.
inline constexpr String kKeySchemeKeyword1{"key scheme keyword 1", 0x82000E88, 12, "SchemeZero"};
inline constexpr String kKeySchemeKeyword2{"key scheme keyword 2", 0x82000E78, 16, "SchemeOne"};
inline constexpr String kKeySchemeKeyword3{"key scheme keyword 3", 0x82000E64, 20, "SchemeTwo"};
inline constexpr String kKeySchemeKeyword4{"key scheme keyword 4", 0x82000E54, 16, "SchemeFour"};
inline constexpr String kKeySchemeKeyword5{"key scheme keyword 5", 0x82000E44, 16, "SchemeFive"};
inline constexpr String kKeySchemeKeyword6{"key scheme keyword 6", 0x82000E38, 12, "SchemeThree"};
inline constexpr String kKeySchemeKeyword7{"key scheme keyword 7", 0x82000E28, 16, "SchemeSix"};
inline constexpr String kKeySchemeKeyword8{"key scheme keyword 8", 0x82000E1C, 12, "SchemeSeven"};
inline constexpr String kKeySchemeKeyword9{"key scheme keyword 9", 0x82000E14, 8, "Random"};
// Emitter-flags keywords: the base group (1, 2, 4), the modifier group
// (0x10, 0x20, 0x40).
inline constexpr String kEmitterFlagsKeyword1{"emitter flags keyword 1", 0x82000E08, 12, "TrailSparks"};
inline constexpr String kEmitterFlagsKeyword2{"emitter flags keyword 2", 0x82000DF8, 16, "TrailSmoke"};
inline constexpr String kEmitterFlagsKeyword3{"emitter flags keyword 3", 0x82000DEC, 12, "TrailGlow"};
inline constexpr String kEmitterFlagsModifier1{"emitter flags modifier 1", 0x82000DE0, 12, "LongTrailed"};
inline constexpr String kEmitterFlagsModifier2{"emitter flags modifier 2", 0x82000DD0, 16, "ShortLived"};
inline constexpr String kEmitterFlagsModifier3{"emitter flags modifier 3", 0x82000DC4, 12, "MidLived"};
inline constexpr String kOptionKeyword{"double burst keyword", 0x82000DBC, 8, "Twin"};
// Class keywords, classes 1..9.
inline constexpr String kClassKeyword1{"class keyword 1", 0x82000EFC, 8, "Ember"};
inline constexpr String kClassKeyword2{"class keyword 2", 0x82000EF4, 8, "Glitter"};
inline constexpr String kClassKeyword3{"class keyword 3", 0x82000EEC, 8, "Strobe"};
inline constexpr String kClassKeyword4{"class keyword 4", 0x82000EE0, 12, "Crackle"};
inline constexpr String kClassKeyword5{"class keyword 5", 0x82000ED0, 16, "Willow"};
inline constexpr String kClassKeyword6{"class keyword 6", 0x82000EC4, 12, "Comet"};
inline constexpr String kClassKeyword7{"class keyword 7", 0x82000EB4, 16, "Palm"};
inline constexpr String kClassKeyword8{"class keyword 8", 0x82000EA4, 16, "Chrysanth"};
inline constexpr String kClassKeyword9{"class keyword 9", 0x82000E94, 16, "Peony"};
// The first speed value of a section whose file could not be read.
inline constexpr Float kFireworkDefaultSpeed{"firework default first speed", 0x82000D9C, 10.0f};

// --- Burst set-up ---------------------------------------------------------
// A is the higher of the two (the five-point grade, the third section),
// B the lower (the three-point grade, the second section).
inline constexpr Float kSectionThresholdA{"SectionThresholdA", 0x821A04EC, 0.7f};
inline constexpr Float kSectionThresholdB{"SectionThresholdB", 0x821A04F0, 0.3f};
inline constexpr Float kTwoPlayerBurstScale0{"TwoPlayerBurstScales 0", 0x821A0554, 0.75f};
inline constexpr Float kTwoPlayerBurstScale1{"TwoPlayerBurstScales 1", 0x821A0558, 1.25f};
inline constexpr Float kTwoPlayerBurstScale2{"TwoPlayerBurstScales 2", 0x821A055C, 1.5f};
// The four class levels: ConstZero, BurstTrailRadius, ConstOne, BurstLevelD.
inline constexpr const Float& kBurstTrailRadius = kPlayK085C;  // one entry with play's
inline constexpr Float kBurstLevelD{"BurstLevelD", 0x82001EB0, 2.0f};

// --- Burst dispatch -------------------------------------------------------
inline constexpr Float kBurstFlashIntensity{"burst flash intensity", 0x82001F6C, 0.8f};
inline constexpr Float kBurstVariationBase{"burst variation base", 0x82001F64, 0.75f};
inline constexpr Float kBurstVariationScale{"burst variation scale", 0x82001F68, 0x1p-33f};
inline constexpr Float kBurstQualityBoost{"burst quality threshold", 0x821A04E8, 0.9f};
inline constexpr Float kBurstSecondTilt{"burst second rotation angle", 0x82000A0C, 1.5f};
inline constexpr Float kBurstRearmLife{"re-armed rocket life", 0x821A0408, 3.0f};
inline constexpr Float kBurstRearmSizeEnd{"re-armed rocket end size", 0x821A040C, 4.0f};
inline constexpr Float kBurstRearmSize{"re-armed rocket size", 0x821A0410, 6.0f};
inline constexpr Address kBurstRearmColour{"re-armed rocket colour", 0x821A03B8, 16};
inline constexpr Address kBurstRearmSecondColour{"re-armed rocket second colour", 0x821A03E8, 16};
inline constexpr const Float& kBurstStateLife = kPlayK06E0;  // one entry with play's
inline constexpr const Float& kBurstLightDuration = kPlayK06EC;  // one entry with play's
inline constexpr const Float& kBurstScenePointValue = kCircleRadiusFactor;  // one entry with play's
inline constexpr Float kBurstTierLow{"burst tier low", 0x821A0764, 1.0f};
inline constexpr Float kBurstTierMid{"burst tier middle", 0x821A0768, 2.0f};
inline constexpr Float kBurstTierHigh{"burst tier high", 0x821A076C, 3.0f};
inline constexpr Address kBurstFlash{"BurstFlash", 0x822E75F0, 40};
inline constexpr Address kSpawnBurst{"SpawnBurst", 0x82075E18, 4};
// The four sky-tint countdowns that a burst's colour starts.
inline constexpr Address kCountdownSlots{"CountdownSlots", 0x821A0290, 16};

// --- Burst emitters: the trail emitter and the colour keys ---------------
inline constexpr Float kTrailDamping{"TrailDamping", 0, 0.6f};
inline constexpr Float kTrailLifeMaxB{"TrailLifeMaxB", 0, 0.9f};
inline constexpr Float kTrailLifeMinC{"TrailLifeMinC", 0, 0.3f};
inline constexpr Float kTrailLifeMaxC{"TrailLifeMaxC", 0, 0.45f};
inline constexpr Float kBurstDragB{"BurstDragB", 0, 0.12f};
inline constexpr Float kTrailPointSize{"TrailPointSize", 0, 0.18f};
inline constexpr Float kTrailSizeA{"TrailSizeA", 0, 0.05f};
inline constexpr Float kTrailAmountA{"TrailAmountA", 0, 40.0f};
inline constexpr Float kTrailSizeB1{"TrailSizeB1", 0, 0.07f};
inline constexpr Float kTrailSizeB2{"TrailSizeB2", 0, 24.0f};
inline constexpr Float kTrailSizeC1{"TrailSizeC1", 0, 0.03f};
inline constexpr Float kTrailSizeC2{"TrailSizeC2", 0, 0.02f};
inline constexpr Float kBurstSizeB{"BurstSizeB", 0, 0.35f};
inline constexpr Float kSwayRate3{"SwayRate3", 0, 0.3f};
inline constexpr Float kSparkleLifetimeBase{"SparkleLifetimeBase", 0, 0.25f};
// The velocity share of the plain burst builders is the image float that
// the ring burst takes as its own share (0x82000A0C).
inline constexpr const Float& kBurstVelocityShare = kBurstSecondTilt;
inline constexpr Float kKeyStepLong{"KeyStepLong", 0, 0.16f};

// --- The family of burst builders -----------------------------------------
// Added to the shortest spark lifetime for the longest.
inline constexpr const Float& kBurstLifeSpread = kRingJitterCentre;
inline constexpr const Float& kBurstTrailSpeed = kPlayK0998;  // one entry with play's
inline constexpr Float kBurstTrailSpeedB{"BurstTrailSpeedB", 0, 1.75f};
inline constexpr Float kBurstSizeA{"BurstSizeA", 0, 0.4f};
inline constexpr Float kBurstDragA{"BurstDragA", 0, 0.93f};
inline constexpr Float kBurstDragC{"BurstDragC", 0, 0.95f};
inline constexpr Float kBurstDragD{"BurstDragD", 0, 0.96f};
inline constexpr Float kBurstKeyTimeA{"BurstKeyTimeA", 0, 0.15f};
inline constexpr Float kBurstKeyTimeB{"BurstKeyTimeB", 0, 0.35f};
inline constexpr Float kBurstGravityB{"BurstGravityB", 0, -4.0f};
inline constexpr Float kBurstRingScale{"BurstRingScale", 0, 0.6f};
inline constexpr Float kBurstStretch{"BurstStretch", 0, 1.6f};
inline constexpr Float kBurstCircleC{"BurstCircleC", 0, 0.08f};
// The colour palette of the keys is the core's colour table; a palette
// colour becomes a key value through the spark colours' unpack scale.
inline constexpr const Address& kPaletteFile = kColourTable;
inline constexpr const Float& kKeyColourScaleX = kColourUnpackScaleX;
inline constexpr const Float& kKeyColourScaleY = kColourUnpackScaleY;
inline constexpr const Float& kKeyColourScaleZ = kColourUnpackScaleZ;
inline constexpr const Float& kKeyColourScaleW = kColourUnpackScaleW;


// --- The skeleton builders and their scattered and shell members ---------
// The skeleton's drag and the ring's jitter are the image float that the
// frame tick also decays the burst flash by.
inline constexpr const Float& kSkeletonDrag = kFlashDecayFactor;
inline constexpr const Float& kScatterSpreadScale = kRotatedSpreadScale;
inline constexpr Float kSkeletonKeyTime{"skeleton burst key time", 0x82001F2C, 0.2f};
inline constexpr Float kSkeletonSize{"skeleton burst spark size", 0x82001F38, 0.45f};
inline constexpr Float kSkeletonGravity{"skeleton burst gravity factor", 0x82001F30, -6.0f};
inline constexpr Float kRingBurstSize{"ring burst spark size", 0x82001EEC, 0.3f};
inline constexpr Float kRingBurstDrag{"ring burst drag", 0x82001F4C, 0.91f};
inline constexpr Float kRingBurstGravity{"ring burst gravity factor", 0x82001EE8, -3.0f};
inline constexpr Float kRingBurstVariation{"ring burst speed variation", 0x82001F50, 0.15f};
inline constexpr Float kRingBurstKeyTime{"ring burst key time", 0x82001F14, 0.25f};
inline constexpr Float kStarShare{"star burst velocity share", 0x82001F24, 0.7f};
inline constexpr const Float& kStarDrag = kPlayK08AC;  // one entry with play's
inline constexpr Float kStarSize{"star burst spark size", 0x82001F0C, 0.25f};
inline constexpr Float kShellLifeBeats{"shell burst life in beats", 0x82001F1C, 2.0f};
inline constexpr Float kScatterDrag{"scattered burst drag", 0x82000D30, 0.97f};
inline constexpr Float kScatterGravity{"scattered burst gravity factor", 0x82001F3C, -2.0f};
inline constexpr Float kScatterAmount{"scattered burst sparks per emitter", 0x82001F40, 12.0f};
inline constexpr Float kScatterSpeed{"scattered burst speed factor", 0x82001F44, 1.2f};
inline constexpr const Float& kScatterDelayBeats = kPickRateFactor;  // one entry with play's
inline constexpr Float kPaletteKeyStepFour{"palette key step, four colours", 0x82000A58, 0.3f};
// The chart's tempo (beats per second) and the play holder in play.
inline constexpr uint32_t kPlayHolderSoundCountdown = 32;

// --- The model-shape burst ------------------------------------------------
inline constexpr Float kModelRateThreshold{"ModelRateThreshold", 0, 1.0f};
inline constexpr Float kSwayRate1{"SwayRate1", 0, 0.7f};
inline constexpr Float kSwayRate2{"SwayRate2", 0, 0.45f};
// The sway period is a double of the game's data; its value is exact as a
// float.
inline constexpr Float kSwayPeriod{"SwayPeriod", 0, 1.0f};
inline constexpr Float kSwayScale{"SwayScale", 0, 2.0f};
inline constexpr Float kSwayOffset{"SwayOffset", 0, 1.0f};

// --- Chosen places: the bursts' functions reached by address --------------
inline constexpr Address kBuildBurstKind0Entry{"BuildBurstKind0", kBurstsChosen + 0x00, 4};
inline constexpr Address kBuildBurstKind1Entry{"BuildBurstKind1", kBurstsChosen + 0x04, 4};
inline constexpr Address kBuildBurstKind2Entry{"BuildBurstKind2", kBurstsChosen + 0x08, 4};
inline constexpr Address kBuildBurstKind3Entry{"BuildBurstKind3", kBurstsChosen + 0x0C, 4};
inline constexpr Address kBuildBurstKind4Entry{"BuildBurstKind4", kBurstsChosen + 0x10, 4};
inline constexpr Address kBuildBurstKind5Entry{"BuildBurstKind5", kBurstsChosen + 0x14, 4};
inline constexpr Address kBuildBurstKind6Entry{"BuildBurstKind6", kBurstsChosen + 0x18, 4};
inline constexpr Address kBuildBurstKind7Entry{"BuildBurstKind7", kBurstsChosen + 0x1C, 4};
inline constexpr Address kBuildBurstKind8Entry{"BuildBurstKind8", kBurstsChosen + 0x20, 4};
inline constexpr Address kBuildBurstKind9Entry{"BuildBurstKind9", kBurstsChosen + 0x24, 4};
inline constexpr Address kBuildBurstKind10Entry{"BuildBurstKind10", kBurstsChosen + 0x28, 4};
inline constexpr Address kBuildBurstKind16Entry{"BuildBurstKind16", kBurstsChosen + 0x2C, 4};
// The scene's and the renderer's services a burst calls.
inline constexpr Address kSceneQueueRocketPointEntry{"SceneQueueRocketPoint", kBurstsChosen + 0x40, 4};
inline constexpr Address kAddBurstLightEntry{"AddBurstLight", kBurstsChosen + 0x44, 4};
inline constexpr Address kFlashListAddEntry{"FlashListAdd", kBurstsChosen + 0x48, 4};
inline constexpr Address kSetRenderColourPairEntry{"SetRenderColourPair", kBurstsChosen + 0x4C, 4};

// --- Rocket launch and the sky tint ---------------------------------------
// Sixteen colours (red, green, blue, alpha), one per note value and burst
// colour index; the tint effects use entries 0, 2, 4 and 6.
inline constexpr Address kBurstColourTable{"BurstColourTable", kBurstsChosen + 0x100, 16 * 16};
// The colours the table starts with (red, green, blue, alpha): a chosen
// value, since the image's start values are not known; laid at start-up by
// LayChosenVariables. Even entries are a burst's first colour, the odd one
// after it its second.
inline constexpr float kBurstColourTableStart[16][4] = {
    {1.00f, 0.20f, 0.15f, 1.0f}, {1.00f, 0.75f, 0.30f, 1.0f},  // red, gold
    {0.25f, 0.55f, 1.00f, 1.0f}, {0.80f, 0.90f, 1.00f, 1.0f},  // blue, ice
    {0.25f, 1.00f, 0.35f, 1.0f}, {0.90f, 1.00f, 0.40f, 1.0f},  // green, lime
    {1.00f, 0.85f, 0.20f, 1.0f}, {1.00f, 1.00f, 0.85f, 1.0f},  // yellow, white
    {0.75f, 0.30f, 1.00f, 1.0f}, {1.00f, 0.45f, 0.85f, 1.0f},  // violet, pink
    {1.00f, 0.50f, 0.10f, 1.0f}, {1.00f, 0.25f, 0.20f, 1.0f},  // orange, red
    {0.20f, 0.95f, 0.95f, 1.0f}, {0.30f, 0.45f, 1.00f, 1.0f},  // cyan, blue
    {1.00f, 0.30f, 0.65f, 1.0f}, {0.95f, 0.95f, 1.00f, 1.0f},  // magenta, silver
};
inline constexpr Address kTintEffectCurrent{"TintEffectCurrent", kBurstsChosen + 0x200, 4};
// The beat rate's scale to cycles per second (the beat pulse's own).
inline constexpr const Float& kCycleRateScale = kBeatsPerSecondFactor;
inline constexpr Float kInheritVelocity{"InheritVelocity", 0, 0.98f};
// The arrow size factor of the options block (times the game's arrow scale).
inline constexpr Float kArrowSizeFactor{"arrow size factor", 0x821A04F8, 1.0f};
// The launch point sizes are the options block's two brightness bases
// (chosen by the player's progress word +4, which the flight callbacks
// pulse with the beat); the launch volume is a value of the game's data.
inline constexpr Float kLaunchPointSizeA{"LaunchPointSizeA", 0x821A0500, 4.0f};
inline constexpr Float kLaunchPointSizeB{"LaunchPointSizeB", 0x821A0504, 6.0f};
inline constexpr Float kLaunchSoundVolume{"LaunchSoundVolume", 0, 0.8f};
// Game variables of the launch.
inline constexpr Address kLaunchSoundIndex{"LaunchSoundIndex", kBurstsChosen + 0x210, 4};
// The rocket's note arrow and the two flight callbacks, through the table.
inline constexpr Address kRocketFlightStraightEntry{"RocketFlightStraight", kBurstsChosen + 0x54, 4};
inline constexpr Address kRocketFlightCurvedEntry{"RocketFlightCurved", kBurstsChosen + 0x58, 4};

inline constexpr const Value* kBurstsList[] = {
    &kFireworkSectionName0, &kFireworkSectionName1, &kFireworkSectionName2, &kFireworkSectionName3,
    &kFireworkKey1, &kFireworkKey2, &kFireworkKey3, &kFireworkKey4, &kFireworkKey5, &kFireworkKey6,
    &kFireworkKey7, &kFireworkKey8, &kFireworkKey9, &kFireworkKey10, &kFireworkKey11, &kFireworkKey12,
    &kFireworkKey13, &kKeySchemeKeyword1, &kKeySchemeKeyword2, &kKeySchemeKeyword3, &kKeySchemeKeyword4,
    &kKeySchemeKeyword5, &kKeySchemeKeyword6, &kKeySchemeKeyword7, &kKeySchemeKeyword8, &kKeySchemeKeyword9,
    &kEmitterFlagsKeyword1, &kEmitterFlagsKeyword2, &kEmitterFlagsKeyword3, &kEmitterFlagsModifier1,
    &kEmitterFlagsModifier2, &kEmitterFlagsModifier3, &kOptionKeyword, &kClassKeyword1, &kClassKeyword2,
    &kClassKeyword3, &kClassKeyword4, &kClassKeyword5, &kClassKeyword6, &kClassKeyword7, &kClassKeyword8,
    &kClassKeyword9, &kFireworkDefaultSpeed, &kSectionThresholdA, &kSectionThresholdB, &kTwoPlayerBurstScale0,
    &kTwoPlayerBurstScale1, &kTwoPlayerBurstScale2, &kBurstLevelD, &kBurstFlashIntensity,
    &kBurstVariationBase, &kBurstVariationScale, &kBurstQualityBoost, &kBurstSecondTilt, &kBurstRearmLife,
    &kBurstRearmSizeEnd, &kBurstRearmSize, &kBurstRearmColour, &kBurstRearmSecondColour, &kBurstTierLow, &kBurstTierMid, &kBurstTierHigh, &kBurstFlash,
    &kSpawnBurst, &kCountdownSlots, &kTrailDamping, &kTrailLifeMaxB, &kTrailLifeMinC, &kTrailLifeMaxC, &kBurstDragB,
    &kTrailPointSize, &kTrailSizeA, &kTrailAmountA, &kTrailSizeB1, &kTrailSizeB2, &kTrailSizeC1, &kTrailSizeC2,
    &kBurstSizeB, &kSwayRate3, &kSparkleLifetimeBase, &kKeyStepLong,
    &kBurstTrailSpeedB, &kBurstSizeA, &kBurstDragA, &kBurstDragC, &kBurstDragD,
    &kBurstKeyTimeA, &kBurstKeyTimeB, &kBurstGravityB, &kBurstRingScale, &kBurstStretch, &kBurstCircleC,
    &kBuildBurstKind0Entry, &kBuildBurstKind1Entry, &kBuildBurstKind2Entry, &kBuildBurstKind3Entry,
    &kBuildBurstKind4Entry, &kBuildBurstKind5Entry, &kBuildBurstKind6Entry, &kBuildBurstKind7Entry,
    &kBuildBurstKind8Entry, &kBuildBurstKind9Entry, &kBuildBurstKind10Entry, &kBuildBurstKind16Entry,
    &kSceneQueueRocketPointEntry, &kAddBurstLightEntry, &kFlashListAddEntry, &kSkeletonKeyTime, &kSkeletonSize,
    &kSkeletonGravity, &kRingBurstSize, &kRingBurstDrag, &kRingBurstGravity, &kRingBurstVariation,
    &kRingBurstKeyTime, &kStarShare, &kStarSize, &kShellLifeBeats, &kScatterDrag,
    &kScatterGravity, &kScatterAmount, &kScatterSpeed, &kPaletteKeyStepFour,
    &kModelRateThreshold, &kSwayRate1, &kSwayRate2, &kSwayPeriod, &kSwayScale, &kSwayOffset,
    &kSetRenderColourPairEntry, &kBurstColourTable, &kTintEffectCurrent,
    &kInheritVelocity, &kArrowSizeFactor, &kLaunchPointSizeA, &kLaunchPointSizeB, &kLaunchSoundVolume,
    &kLaunchSoundIndex, &kRocketFlightStraightEntry, &kRocketFlightCurvedEntry,
};
inline constexpr auto kBurstsValues = std::to_array(kBurstsList);

}  // namespace zt::guest::image

#pragma once
// The registry's entries for the sound files, the sound banks, the sound
// cues and the layered loops: their texts and constants, the console
// globals of the cue list and the mix objects, the shared output records
// of routed cues, and the shape-file keywords and factors. Included by
// image_data.h; the rules there hold. The values are our own defaults; the
// player's game image supplies the real ones. The neutral and unit values
// of the sound code are the core's kClearedFieldFloat (0x820006E8) and
// kMusicStreamResetVolume (0x820006D8); the voice record's float +60 is
// 0x820006EC (kPlayK06EC) and the pitch logarithm's base the double at
// 0x820006F0 (kPlayPitchBase).
#include <cstdint>
#include <limits>

namespace zt::guest::image {

inline constexpr uint32_t kSoundChosen = kChosenBase + 0xE0000;

// --- Sound files -------------------------------------------------------------
inline constexpr String kFatalXmaFormat{"sound fatal: not XMA", 0, 48, "XmaFileFillVoiceDesc: not an XMA format"};
// The output description every XMA bank voice's record names at +72.
inline constexpr Address kXmaVoiceOutputs{"XMA voice output description", 0x821AA7F0, 0x28};

// --- Sound banks ---------------------------------------------------------------
// The bank path: the sound folder, then the bank's name.
inline constexpr String kSoundBankPathFormat{"sound bank path format", 0, 16, "%s\\%s"};
inline constexpr String kSoundFolderPath{"SoundFolderPath: the sound folder text", 0, 32, "game:\\sound"};
inline constexpr String kWaveExtensionText{"sound bank extension: wave", 0, 4, "wav"};
inline constexpr String kXmaExtensionText{"sound bank extension: XMA", 0, 4, "xma"};
inline constexpr String kFatalBankExtension{"sound fatal: bank extension", 0, 48, "LoadSoundBank: unknown kind"};
inline constexpr String kFatalBankWaveOpen{"sound fatal: wave open", 0, 48, "LoadSoundBank: cannot open %x %s"};
inline constexpr String kFatalBankWaveFormat{"sound fatal: wave format", 0, 48,
                                             "LoadSoundBank: cannot read the format %x %s"};
inline constexpr String kFatalBankWaveRead{"sound fatal: wave read", 0, 48, "LoadSoundBank: cannot read %x %s"};
inline constexpr String kFatalBankXmaOpen{"sound fatal: XMA open", 0, 48, "LoadSoundBank: cannot open %x %s"};
inline constexpr String kFatalBankMemory{"sound fatal: bank memory", 0, 48, "LoadSoundBank: no memory"};
inline constexpr String kFatalBankXmaRead{"sound fatal: XMA read", 0, 48, "LoadSoundBank: cannot read %x %s"};
inline constexpr String kFatalBankNoXma2{"sound fatal: no XMA2", 0, 48, "LoadSoundBank: no XMA2 chunk %x %s"};
inline constexpr String kFatalAudioClient{"sound fatal: audio client", 0, 48, "AudioClientRegister: refused %x"};
// What the audio client's registration record points at: a place of the
// image's data, at the game's known address.
inline constexpr Address kAudioClientDescription{"audio client description", 0x82018130, 4};

// --- Sound cues ----------------------------------------------------------------
inline constexpr Address kSoundCueList{"SoundCueList", 0x821D446C, 4};
inline constexpr Address kSoundMixVoiceA{"SoundMixVoiceA", 0x821D4470, 4};
inline constexpr Address kSoundMixVoiceB{"SoundMixVoiceB", 0x821D4474, 4};
// The volume factor of every cue voice (the options' sound-effects volume).
inline constexpr Float kCueMasterVolume{"options: sound effects volume", 0x821A0A1C, 1.0f};
// Mix A's parameter 0: MixDelayScale x (MixDelayNumerator / beat rate),
// sent while below MixDelayLimit; parameter 2 is its option x
// MixParam2Scale.
inline constexpr Float kMixDelayNumerator{"cue mix delay numerator", 0, 60.0f};
inline constexpr Float kMixDelayScale{"cue mix delay scale", 0, 0.5f};
inline constexpr Float kMixDelayLimit{"cue mix delay limit", 0, 1.0f};
inline constexpr Float kMixParam2Scale{"cue mix parameter 2 scale", 0, 0.5f};
// The values last sent as mix A's parameters 0..2, and the two mix
// options; set at start-up (SoundGlobalsInit) from the values below. The
// start value is not a number, so the first value is always sent.
inline constexpr Address kMixParamSent0{"MixParamSent0", kSoundChosen + 0x10, 4};
inline constexpr Address kMixParamSent1{"MixParamSent1", kSoundChosen + 0x14, 4};
inline constexpr Address kMixParamSent2{"MixParamSent2", kSoundChosen + 0x18, 4};
inline constexpr Float kMixParamSentStart{"mix parameter sent start value", 0,
                                          std::numeric_limits<float>::quiet_NaN()};
inline constexpr Address kMixParamOption1{"options: mix parameter 1", kSoundChosen + 0x20, 4};
inline constexpr Address kMixParamOption2{"options: mix parameter 2", kSoundChosen + 0x24, 4};
inline constexpr Float kMixParamOptionDefault{"options: mix parameter default", 0, 0.3f};
// The song's beat rate: the tempo of its chart.
inline constexpr const Float& kSongBeatRate = kChartTempo;
// The shared output description of routed cues: list -> entry -> map.
inline constexpr Address kCueOutputList{"CueOutputList", kSoundChosen + 0x40, 8};
inline constexpr Address kCueOutputEntry{"CueOutputEntry", kSoundChosen + 0x48, 8};
inline constexpr Address kCueChannelMap{"CueChannelMap", kSoundChosen + 0x50, 8};
// Its six routes {u8 input, u8 output, two bytes, f32 level}, laid at
// start-up (SoundGlobalsInit) from kCueRoutes: the front pair at 1.0, the
// surround pair at 0.5, the centre and LFE pair at 0.
inline constexpr Address kCueChannelMapTable{"CueChannelMapTable", kSoundChosen + 0x60, 48};
struct CueRoute {
  uint8_t input, output;
  float level;
};
inline constexpr CueRoute kCueRoutes[] = {{0, 0, 1.0f}, {1, 1, 1.0f}, {0, 4, 0.5f},
                                          {1, 5, 0.5f}, {0, 2, 0.0f}, {1, 3, 0.0f}};
inline constexpr uint32_t kCueChannelMapRoutes = 6;
inline constexpr String kFatalCueVoice{"sound fatal: cue voice", 0, 48, "PlaySoundCue: no voice %x"};
inline constexpr String kFatalCueBuffer{"sound fatal: cue buffer", 0, 48, "PlaySoundCue: buffer refused %x"};
inline constexpr String kDebugCueXmaVoice{"debug text: cue XMA voice", 0, 48, "PlaySoundCue: no XMA voice %x\n"};

// --- Layered loops ---------------------------------------------------------------
inline constexpr Float kLoopSwitchInterval{"loop switch interval", 0, 8.0f};
// Maps the 32-bit draw onto 0..9: 10 / 2^32, rounded down in float so that
// the draw's largest value (which rounds to 2^32) still gives 9.
inline constexpr Float kLoopPickScale{"loop pick scale", 0, 2.3283062e-09f};
inline constexpr Float kLoopNeighbourLevelAuto{"loop neighbour level, automatic", 0, 0.3f};
inline constexpr Float kLoopNeighbourLevelScripted{"loop neighbour level, scripted", 0, 0.5f};
inline constexpr Float kLoopFadeRetentionAuto{"loop fade retention, automatic", 0, 0.98f};
inline constexpr Float kLoopFadeRetentionScripted{"loop fade retention, scripted", 0, 0.95f};
inline constexpr Address kLoopVolumeOption{"options: loop volume", kSoundChosen + 0x28, 4};
inline constexpr Float kLoopVolumeOptionDefault{"options: loop volume default", 0, 1.0f};
inline constexpr String kDebugLoopVolume{"debug text: loop volume", 0, 48, "LayeredLoops: volume out of range\n"};

// --- Shape files -------------------------------------------------------------------
inline constexpr String kShapeKeyword1{"shape file keyword 1", 0x820033E4, 12, "Explosion"};
inline constexpr String kShapeKeyword2{"shape file keyword 2", 0x820033F0, 12, "SparkletLen"};
inline constexpr String kShapeKeyword3{"shape file keyword 3", 0x8200167C, 8, "Scale"};
inline constexpr Float kShapeRowFactor1{"shape file row factor 1", 0x82000720, 1.0f};
inline constexpr Float kShapeRowFactor2{"shape file row factor 2", 0x820033FC, 1.0f};

// --- Table functions of this part that other subsystems call -----------------------
inline constexpr Address kStopSoundsEntry{"StopSounds", kSoundChosen + 0x100, 4};
inline constexpr Address kLayeredLoopsStartEntry{"LayeredLoopsStart", kSoundChosen + 0x104, 4};
inline constexpr Address kLayeredLoopsStopEntry{"LayeredLoopsStop", kSoundChosen + 0x108, 4};
inline constexpr Address kLayeredLoopsSelectEntry{"LayeredLoopsSelect", kSoundChosen + 0x10C, 4};
inline constexpr Address kPlayGameSoundBEntry{"PlayGameSoundB", kSoundChosen + 0x110, 4};
// The interface's menu sounds go through this entry.
inline constexpr Address kPlayGameSoundEntry{"PlayGameSound", kSoundChosen + 0x114, 4};

inline constexpr const Value* kSoundValues[] = {
    &kFatalXmaFormat, &kPlayGameSoundEntry, &kXmaVoiceOutputs, &kSoundBankPathFormat, &kSoundFolderPath, &kWaveExtensionText,
    &kXmaExtensionText, &kFatalBankExtension, &kFatalBankWaveOpen, &kFatalBankWaveFormat, &kFatalBankWaveRead, &kFatalBankXmaOpen,
    &kFatalBankMemory, &kFatalBankXmaRead, &kFatalBankNoXma2, &kFatalAudioClient, &kAudioClientDescription,
    &kSoundCueList, &kSoundMixVoiceA, &kSoundMixVoiceB, &kCueMasterVolume, &kMixDelayNumerator, &kMixDelayScale,
    &kMixDelayLimit, &kMixParam2Scale, &kMixParamSent0, &kMixParamSent1, &kMixParamSent2, &kMixParamSentStart,
    &kMixParamOption1, &kMixParamOption2, &kMixParamOptionDefault, &kCueOutputList, &kCueOutputEntry, &kCueChannelMap, &kCueChannelMapTable,
    &kFatalCueVoice, &kFatalCueBuffer,
    &kDebugCueXmaVoice, &kLoopSwitchInterval, &kLoopPickScale, &kLoopNeighbourLevelAuto,
    &kLoopNeighbourLevelScripted, &kLoopFadeRetentionAuto, &kLoopFadeRetentionScripted, &kLoopVolumeOption,
    &kLoopVolumeOptionDefault, &kDebugLoopVolume, &kShapeKeyword1, &kShapeKeyword2, &kShapeKeyword3, &kShapeRowFactor1,
    &kShapeRowFactor2, &kStopSoundsEntry, &kLayeredLoopsStartEntry, &kLayeredLoopsStopEntry,
    &kLayeredLoopsSelectEntry, &kPlayGameSoundBEntry,
};

}  // namespace zt::guest::image

#pragma once
// The registry's entries for the music stream, its audio effect slots and
// the audio mix: the stream's image constants and texts, the console
// globals of its buffer descriptors, chains and mix objects, the game data
// the chains and the music voice point at, the slot table's texts and
// floats, and the chosen places of its table functions. Included by
// image_data.h; the rules there hold. The values are our own defaults; the
// player's game image supplies the real ones.
#include <cstdint>

namespace zt::guest::image {

// --- Music: shared constants -------------------------------------------------
// The neutral value (a step that changes nothing, a switch's off value) and
// the unit value (a switch's on value, the usual step) of the sound code.
inline constexpr const Float& kSoundNeutralValue = kClearedFieldFloat;    // 0x820006E8
inline constexpr const Float& kSoundUnitValue = kMusicStreamResetVolume;  // 0x820006D8
// The float the music voice's record carries at +60 (the engine's highest
// frequency ratio); 0x820006EC, which play reads as its "two".
inline constexpr const Float& kMusicVoiceRecordValue = kPlayK06EC;
// The song time's power-term base (the double at 0x820006F0).
inline constexpr const Double& kSongTimeCorrectionBase = kPlayPitchBase;
// Options: the music volume factor, the song time offset (seconds) and the
// power term's factor.
inline constexpr Float kMusicVolumeSetting{"options: music volume", 0x821A048C, 1.0f};
inline constexpr const Float& kSongTimeOffset = kSeekLead;                     // 0x821A0508
inline constexpr const Float& kSongTimeCorrectionFactor = kSeekLeadPitchTerm;  // 0x821A050C

// --- Music: texts -----------------------------------------------------------
inline constexpr String kMusicTextTwiceLoaded{"music text: already loaded", 0x8200357C, 32, "Music: already loaded\n"};
inline constexpr String kMusicTextLoading{"music text: loading", 0x82003560, 28, "Loading music %s\n"};
inline constexpr String kMusicFatalOpen{"music fatal: open", 0x82003544, 28, "Music: cannot open %s\n"};
inline constexpr String kMusicFatalEmpty{"music fatal: no data", 0x8200352C, 24, "Music: no data %s\n"};
inline constexpr String kMusicFatalMemory{"music fatal: no memory", 0x8200351C, 16, "Music: memory\n"};
inline constexpr String kMusicFatalRead{"music fatal: read", 0x82003504, 24, "Music: cannot read\n"};
inline constexpr String kMusicFatalNoXma2{"music fatal: no XMA2", 0x820034E8, 28, "Music: no XMA2 chunk\n"};
inline constexpr String kMusicFatalSubmit{"music fatal: submit", 0x820034C0, 40, "Music: cannot queue the buffer %x\n"};
inline constexpr String kMusicTextPauseState{"music text: pause state query", 0x82003418, 40,
                                             "MusicStreamPause: no state (%x)\n"};
inline constexpr String kMusicFatalVoiceExists{"music fatal: a voice exists", 0, 64,
                                               "MusicStreamCreateVoice: a voice exists\n"};
inline constexpr String kMusicFatalCreateVoice{"music fatal: voice creation", 0, 64,
                                               "MusicStreamCreateVoice: no voice (%x)\n"};
inline constexpr String kMusicFatalStart{"music fatal: start", 0, 64, "MusicStreamResume: cannot start (%x)\n"};
inline constexpr String kMusicTextResumeState{"music text: resume state query", 0, 64,
                                              "MusicStreamResume: no state (%x)\n"};
inline constexpr String kMusicTextResume{"music text: resume", 0, 64, "MusicStreamResume\n"};
inline constexpr String kMusicTextResumeNoVoice{"music text: resume without a voice", 0, 64,
                                                "MusicStreamResume: no voice\n"};
inline constexpr String kMixFatalCreate{"mix fatal: object creation", 0x820038D8, 40, "Audio mix: no object (%x)\n"};

// --- Music: console globals --------------------------------------------------
// The two 32-byte buffer descriptors of the music voice, by buffer index.
inline constexpr Address kMusicBufferDescriptors{"music buffer descriptors", 0x821D4348, 64};
// The load chain's header and its ten entries.
inline constexpr Address kMusicLoadChainHeader{"music load chain header", 0x821D43E0, 8};
inline constexpr Address kMusicLoadChainEntries{"music load chain entries", 0x821D43E8, 80};
// The two mix objects the cue voices are routed into.
// The mix objects' chain headers (R1, R2) and entries.
inline constexpr Address kMixChainHeaderB{"mix B chain header", 0x821D4494, 8};
inline constexpr Address kMixChainEntriesB{"mix B chain entries", 0x821D44A0, 80};
inline constexpr Address kMixChainHeaderA{"mix A chain header", 0x821D44F0, 8};
inline constexpr Address kMixChainEntriesA{"mix A chain entries", 0x821D44F8, 80};

// --- Music: game data the chains and the voice point at ----------------------
// Each chain's fixed address holds a table of one entry address, the entry
// that chain carries: the music voice's the pitch shift (entry 0), mix A's
// the echo (entry 1), mix B's the output analyser (entry 2).
inline constexpr Word kMusicLoadChainTable{"music load chain table", 0x821A0964, 0x821D43E8};
inline constexpr Word kMixChainTableB{"mix B chain table", 0x821A0A58, 0x821D44A0 + 16};
inline constexpr Word kMixChainTableA{"mix A chain table", 0x821A0A5C, 0x821D44F8 + 8};
// The music voice's output: one output to the master, routes 0->0 and
// 1->1 at 1.0 (list, entry, channel map, routes).
inline constexpr Word kMusicOutputList{"music output list count", 0x821AA7F0, 0x01000000};
inline constexpr Word kMusicOutputListEntry{"music output list entry", 0x821AA7F4, 0x821AA7F8};
inline constexpr Word kMusicOutputDestination{"music output destination", 0x821AA7F8, 0};
inline constexpr Word kMusicOutputMap{"music output channel map", 0x821AA7FC, 0x821AA800};
inline constexpr Word kMusicOutputRouteCount{"music output route count", 0x821AA800, 0x02000000};
inline constexpr Word kMusicOutputRoutes{"music output routes", 0x821AA804, 0x821AA808};
inline constexpr Word kMusicOutputRoute0{"music output route 0", 0x821AA808, 0x00000000};
inline constexpr Float kMusicOutputRoute0Level{"music output route 0 level", 0x821AA80C, 1.0f};
inline constexpr Word kMusicOutputRoute1{"music output route 1", 0x821AA810, 0x01010000};
inline constexpr Float kMusicOutputRoute1Level{"music output route 1 level", 0x821AA814, 1.0f};

// --- Effect slots: texts (16-bit units) and floats ---------------------------
// One unit: the text lookup's pack prefix follows at 0x82004528.
inline constexpr WideString kSlotTextParamLabel{"effect slot text: label", 0x82004524, 4, "-"};
inline constexpr WideString kSlotTextAnalyserName{"effect slot text: slot 2 name", 0x82008720, 36, "Output analyser"};
inline constexpr WideString kSlotTextDelayName{"effect slot text: delay", 0x82008744, 24, "Delay"};
inline constexpr WideString kSlotTextDelayLabel{"effect slot text: delay label", 0x8200875C, 8, "s"};
inline constexpr WideString kSlotTextGainName{"effect slot text: gain", 0x82008764, 12, "Gain"};
inline constexpr WideString kSlotTextEchoName{"effect slot text: slot 1 name", 0x82008770, 12, "Echo"};
inline constexpr WideString kSlotTextSecondName{"effect slot text: second parameter", 0x8200877C, 12, "Mix"};
inline constexpr WideString kSlotTextFirstName{"effect slot text: first parameter", 0x82008788, 12, "Shift"};
inline constexpr WideString kSlotTextPitchName{"effect slot text: slot 0 name", 0x82008794, 12, "Pitch"};
// Slots 0 and 2, position 0: the pitch shift's range in octaves (the pitch
// effect's own bounds).
inline constexpr Float kPitchShiftMinimum{"effect slot: pitch shift minimum", 0x820086F0, -1.0f};
inline constexpr Float kPitchShiftMaximum{"effect slot: pitch shift maximum", 0x820086F4, 1.0f};
// Slot 1: the echo gain's default, the delay's bound (the echo's own), its
// default (seconds) and its step.
inline constexpr Float kEchoGainDefault{"effect slot: echo gain default", 0x82008704, 0.5f};
inline constexpr Float kEchoDelayMaximum{"effect slot: echo delay maximum", 0x8200870C, 1.0f};
inline constexpr Float kEchoDelayDefault{"effect slot: echo delay default", 0x82008710, 0.4f};
inline constexpr const Float& kEchoDelayStep = kHitPercentScale;  // one entry at this address

// --- Effect slots: callbacks (the effects' query and create functions) -------
inline constexpr Address kEffectSlot0Query{"EffectSlot0Query", 0x820C6B78, 4};
inline constexpr Address kEffectSlot0Create{"EffectSlot0Create", 0x820C7130, 4};
inline constexpr Address kEffectSlot1Query{"EffectSlot1Query", 0x820694E8, 4};
inline constexpr Address kEffectSlot1Create{"EffectSlot1Create", 0x82069AA8, 4};
inline constexpr Address kEffectSlot2Query{"EffectSlot2Query", 0x82089068, 4};
inline constexpr Address kEffectSlot2Create{"EffectSlot2Create", 0x82089188, 4};

// --- Music: chosen places ------------------------------------------------------
inline constexpr uint32_t kMusicChosen = kChosenBase + 0xB0000;
// The play-from chain: its header, its ten entries and the table of one
// entry address its header points at (written with the header).
inline constexpr Address kMusicPlayChainHeader{"music play-from chain header", kMusicChosen + 0x00, 8};
inline constexpr Address kMusicPlayChainTable{"music play-from chain table", kMusicChosen + 0x08, 4};
inline constexpr Address kMusicPlayChainEntries{"music play-from chain entries", kMusicChosen + 0x10, 80};
// Table functions of the music stream that other subsystems call.
inline constexpr Address kMusicStreamLoadEntry{"MusicStreamLoad", kMusicChosen + 0x100, 4};
inline constexpr Address kMusicStreamPlayFromEntry{"MusicStreamPlayFrom", kMusicChosen + 0x104, 4};
inline constexpr Address kMusicStreamSetVolumeEntry{"MusicStreamSetVolume", kMusicChosen + 0x108, 4};
inline constexpr Address kMusicStreamSetEffectEnabledEntry{"MusicStreamSetEffectEnabled", kMusicChosen + 0x10C, 4};
inline constexpr Address kMusicStreamResetEffectParameterEntry{"MusicStreamResetEffectParameter",
                                                               kMusicChosen + 0x110, 4};
inline constexpr Address kMusicStreamAtEndEntry{"MusicStreamAtEnd", kMusicChosen + 0x114, 4};
inline constexpr Address kMusicStreamCreateVoiceEntry{"MusicStreamCreateVoice", kMusicChosen + 0x118, 4};
inline constexpr Address kMusicStreamBuildPathEntry{"MusicStreamBuildPath", kMusicChosen + 0x11C, 4};
// The XMA file reader the load calls (the sound files' functions).
inline constexpr Address kXmaFileConstructEntry{"XmaFileConstruct", kMusicChosen + 0x200, 4};
inline constexpr Address kXmaFileOpenEntry{"XmaFileOpen", kMusicChosen + 0x204, 4};
inline constexpr Address kXmaFileReadDataEntry{"XmaFileReadData", kMusicChosen + 0x208, 4};
inline constexpr Address kXmaFileFillVoiceDescEntry{"XmaFileFillVoiceDesc", kMusicChosen + 0x20C, 4};
inline constexpr Address kXmaFileCloseEntry{"XmaFileClose", kMusicChosen + 0x210, 4};

inline constexpr const Value* kMusicValues[] = {
    &kMusicVolumeSetting, &kMusicTextTwiceLoaded, &kMusicTextLoading, &kMusicFatalOpen, &kMusicFatalEmpty,
    &kMusicFatalMemory, &kMusicFatalRead, &kMusicFatalNoXma2, &kMusicFatalSubmit, &kMusicTextPauseState,
    &kMusicFatalVoiceExists, &kMusicFatalCreateVoice, &kMusicFatalStart, &kMusicTextResumeState,
    &kMusicTextResume, &kMusicTextResumeNoVoice, &kMixFatalCreate, &kMusicBufferDescriptors,
    &kMusicLoadChainHeader, &kMusicLoadChainEntries, &kMixChainHeaderB,
    &kMixChainEntriesB, &kMixChainHeaderA, &kMixChainEntriesA, &kMusicLoadChainTable, &kMixChainTableB,
    &kMixChainTableA, &kMusicOutputList, &kMusicOutputListEntry, &kMusicOutputDestination, &kMusicOutputMap,
    &kMusicOutputRouteCount, &kMusicOutputRoutes, &kMusicOutputRoute0, &kMusicOutputRoute0Level,
    &kMusicOutputRoute1, &kMusicOutputRoute1Level, &kSlotTextParamLabel, &kSlotTextAnalyserName,
    &kSlotTextDelayName, &kSlotTextDelayLabel, &kSlotTextGainName, &kSlotTextEchoName, &kSlotTextSecondName,
    &kSlotTextFirstName, &kSlotTextPitchName, &kPitchShiftMinimum, &kPitchShiftMaximum, &kEchoGainDefault,
    &kEchoDelayMaximum, &kEchoDelayDefault, &kEffectSlot0Query, &kEffectSlot0Create,
    &kEffectSlot1Query, &kEffectSlot1Create, &kEffectSlot2Query, &kEffectSlot2Create, &kMusicPlayChainHeader,
    &kMusicPlayChainTable, &kMusicPlayChainEntries, &kMusicStreamLoadEntry, &kMusicStreamPlayFromEntry,
    &kMusicStreamSetVolumeEntry, &kMusicStreamSetEffectEnabledEntry, &kMusicStreamResetEffectParameterEntry,
    &kMusicStreamAtEndEntry, &kMusicStreamCreateVoiceEntry, &kMusicStreamBuildPathEntry, &kXmaFileConstructEntry,
    &kXmaFileOpenEntry, &kXmaFileReadDataEntry, &kXmaFileFillVoiceDescEntry, &kXmaFileCloseEntry,
};

}  // namespace zt::guest::image

/*
 * Defines the registry entries the game core uses: tuning constants, texts, known places in the
 * game's image, and addresses chosen for functions and globals that have no known place. Constants
 * and texts pass their role and address through the release look-up of image_data.h, while an
 * Address entry keeps the address written here. It compiles only inside image_data.h, after Float,
 * Word, String, Address and kChosenBase, and before the bursts' entries, which alias some of these
 * names. The closing kCoreValues array is filled by hand, so a new entry must be added there too;
 * aliases stay out of it.
 */
#pragma once
// The registry's entries for the game core's start-up, frame and modes, and
// for the entry points of the other subsystems that the core reaches by
// address. Included by image_data.h; the rules there hold (values by role,
// the game's known addresses where there are some, chosen addresses in the
// chosen region).
#include <cstdint>

namespace zt::guest::image {

// --- Game core: constants ------------------------------------------------
inline constexpr Float kFaderConstant{"fader constant", 0, 0.5f};
// About 0.016667 s. It is an entry of its own, apart from kFrameSeconds, which holds the same
// default but is rewritten every frame by the frame update override. Code that must follow the
// measured frame length cannot take it from here.
inline constexpr Float kFrameTimerStep{"frame timer step", 0, 1.0f / 60.0f};
// Radians: 0.785398 is a quarter of pi, or 45 degrees. The value equals kCameraFieldOfView, but
// the roles differ, and the release look-up goes by role, so each can be given a place of its own.
// Merging the two would tie the record's default to the game camera.
inline constexpr Float kCameraDefaultFov{"camera record default field of view", 0, 0.785398f};
// Width over height, 1.3333. It has the same value as kStandardAspect and is kept apart for the
// same reason as the two fields of view.
inline constexpr Float kCameraDefaultAspect{"camera record default aspect ratio", 0, 4.0f / 3.0f};
inline constexpr Float kCameraDefaultShakeRate{"camera record default shake rate", 0, 1.0f};
inline constexpr Float kCameraFieldOfView{"game camera field of view", 0, 0.785398f};
// Width over height: 16 / 9 is 1.7778, against 1.3333 for kStandardAspect. With the same vertical
// field of view the wide picture shows a third more to the sides, since 1.7778 / 1.3333 is 1.333.
inline constexpr Float kWidescreenAspect{"widescreen aspect ratio", 0, 16.0f / 9.0f};
inline constexpr Float kStandardAspect{"standard aspect ratio", 0, 4.0f / 3.0f};
// D1 and D2 belong together and must be changed as a pair. Read as the usual depth mapping (z * D1
// + D2) / z, they put depth 0 at z = 0.10001 / 1.0001 = 0.1 and depth 1 at z = 0.10001 / 0.0001,
// about 1000. D1 lies so close to 1 that rounding it by one digit moves the far plane a long way.
inline constexpr Float kProjectionDepthD1{"projection depth term D1", 0, 1.0001f};
// Negative, because it is minus the near distance times D1: -(0.1 * 1.0001) = -0.10001. With the
// opposite sign the near plane would fall behind the eye.
inline constexpr Float kProjectionDepthD2{"projection depth term D2", 0, -0.10001f};
inline constexpr Float kViewPointX{"view point x", 0, 0.0f};
inline constexpr Float kViewPointY{"view point y", 0, 40.0f};
// With x = 0 and y = 40 this makes the view point (0, 40, -120), so it stands 120 units from the
// origin's plane on the negative z side.
inline constexpr Float kViewPointZ{"view point z", 0, -120.0f};
// Equal to kViewPointY, so a camera at the view point that aims at this height looks level.
// Raising only one of the two tilts the view: an aim height of 52 seen from 120 units away looks
// up by about 5.7 degrees.
inline constexpr Float kCameraAimHeight{"camera aim height", 0, 40.0f};
inline constexpr Float kSceneParameterFloat{"scene parameter float", 0, 0.5f};
// An integer word, laid as bits 0x00000001, unlike the 1.0f of a Float entry, which is laid as
// 0x3F800000. Read and Lay choose their overload by the entry's type, so changing the type here
// changes what the callers receive.
inline constexpr Word kSceneParameterWord{"scene parameter word", 0, 1};
inline constexpr Float kThirdTransformValue{"third transform last-row value", 0, 1.0f};
// A start value in pixels. 640 by 480 is 4:3 and so agrees with kStandardAspect; change width and
// height together to keep that.
inline constexpr Word kDisplayInitialWidth{"initial display width", 0, 640};
inline constexpr Word kDisplayInitialHeight{"initial display height", 0, 480};
// A factor per decay step, not an amount to subtract: from 1.0 the flash goes to 0.9, 0.81, 0.729,
// and to about 0.35 after ten steps. The burst builders read the same image float as
// kSkeletonDrag, so a new value or address here also changes how fast their sparks slow down.
inline constexpr Float kFlashDecayFactor{"burst flash decay factor", 0x820008A8, 0.9f};
inline constexpr Float kLayoutValueBWide{"layout value B, wide display", 0, 0.1f};
inline constexpr Float kLayoutValueANarrow{"layout value A, standard display", 0, 0.05f};
inline constexpr Float kLayoutValueBNarrow{"layout value B, standard display", 0, 0.15f};
// The reciprocal of a height of 720, so that height times factor is 1 on a 720-line display. At
// the initial height of 480 it gives 480 / 720 = 0.667, which keeps the arrows' share of the
// picture the same.
inline constexpr Float kArrowScaleFactor{"arrow scale display-height factor", 0, 1.0f / 720.0f};
// The start speed of a player slot, one per level, and the fixed speed of
// one-player variant 3.
inline constexpr Float kLevelSpeedValue0{"level 0 speed value", 0x821A0534, 0.5f};
// The three level values are neighbouring floats, 4 bytes apart: level n is at 0x821A0534 + 4n, so
// level 2 is at 0x821A053C. They must stay in this order for code that indexes by level.
inline constexpr Float kLevelSpeedValue1{"level 1 speed value", 0x821A0538, 0.5f};
// The defaults laid here are 0.5 for all three levels. A test that has to show which level was
// picked must lay different values first, or a wrong index goes unnoticed.
inline constexpr Float kLevelSpeedValue2{"level 2 speed value", 0x821A053C, 0.5f};
// Stands apart from the level floats and does not depend on the level. The default 1.0 is twice
// the 0.5 of the levels, so a test can tell that variant 3 took its own value.
inline constexpr Float kVariant3SpeedValue{"variant 3 speed value", 0x821A041C, 1.0f};
// The rocket speeds rise by 15 for each level: 60, 75, 90. Unlike the level speed values they
// carry no address here, so unless the release data supplies one for the role, Read returns the
// number written here.
inline constexpr Float kSetupConstant0{"set-up constant 0 (level 0 rocket speed)", 0, 60.0f};
inline constexpr Float kSetupConstant1{"set-up constant 1 (level 1 rocket speed)", 0, 75.0f};
inline constexpr Float kSetupConstant2{"set-up constant 2 (level 2 rocket speed)", 0, 90.0f};
// Texts of the start-up, the frame tick and the job record.
inline constexpr String kStartupEventName{"start-up event name", 0, 32, "LoadingComplete"};
// The role, not the text, is the key for the release look-up. Rewording a role silently drops the
// place supplied for it, and Read then falls back to the text written here.
inline constexpr String kLoadFinishedEventName{"profile load finished event name", 0, 32, "ProfileLoaded"};
inline constexpr String kSaveFinishedEventName{"profile save finished event name", 0, 32, "ProfileSaved"};
// 28 characters and the terminator take 29 of the 32 bytes. As long as the release data supplies
// no place for this role, the name is the registry's own choice, and ChosenFileName reports it
// both for the full path and for the bare Visualiser.spl.
inline constexpr String kDefaultPathName{"default song path name", 0, 32, "game:\\Content\\Visualiser.spl"};
// The duration the default song path is loaded with (seconds): the chart
// song length's start value.
inline constexpr const Float& kDefaultPathDuration = kInitialChartSongLength;
// For the texts without an address the 64 is only the room assumed if the release data supplies a
// place but no byte count. It includes the terminator, so a text may have at most 63 characters;
// this one has 38 with its line feed.
inline constexpr String kDebugGameMainStart{"debug text: loading starts", 0, 64, "GameMain: starting the loading thread\n"};
inline constexpr String kDebugGameMainLoaded{"debug text: loading done", 0, 64, "GameMain: loading done\n"};
inline constexpr String kDebugNetworking{"debug text: networking started", 0, 64, "GameInit: networking started\n"};
inline constexpr String kDebugNotify{"debug text: notifications", 0, 64, "GameInit: notification listener made\n"};
// Holds one %d and so needs exactly one integer argument. The conversions belong to the contract
// with the caller: a replacement text must keep their number, order and type.
inline constexpr String kDebugProgressSize{"debug text: progress record size", 0, 64, "GameInit: progress record %d bytes\n"};
inline constexpr String kDebugTextures{"debug text: textures", 0, 64, "GameInit: textures loaded\n"};
inline constexpr String kDebugShaders{"debug text: shaders", 0, 64, "GameInit: shaders loaded\n"};
inline constexpr String kDebugSounds{"debug text: sounds", 0, 64, "GameInit: sounds loaded\n"};
// The %f takes a double and prints six decimals, so a step of 1/60 s appears as 0.016667. An
// integer argument would be read as the wrong type.
inline constexpr String kDebugFrameStep{"debug text: frame step", 0, 64, "Game: frame step %f\n"};
inline constexpr String kDebugProfileLoaded{"debug text: profile loaded", 0, 64, "FrameTick: profile load done (%d)\n"};
inline constexpr String kDebugProfileSaved{"debug text: profile saved", 0, 64, "FrameTick: profile save done (%d)\n"};
inline constexpr String kDebugJobNotCreated{"debug text: job thread not made", 0, 64, "StartWorkerThread: no thread\n"};
// Takes one 32-bit value and prints it as eight lower-case digits with leading zeros: 0x821C1420
// gives 0x821c1420. The four characters of the conversion become eight, so the finished line is
// four characters longer than this text; size a format buffer for the result.
inline constexpr String kDebugJobFinished{"debug text: job finished", 0, 64, "ThreadTrampoline: job 0x%08x done\n"};
inline constexpr String kDebugJobRunning{"debug text: job still running", 0, 64, "ReleaseFinishedThread: job running\n"};
inline constexpr String kDebugJobStillActive{"debug text: job still active", 0, 64, "ReleaseFinishedThread: still active\n"};
// The fatal texts have no conversions and no line feed, unlike the debug texts, so they can be
// shown as they stand.
inline constexpr String kFatalJobNotStarted{"fatal text: loading thread", 0, 64, "cannot start the loading thread"};
inline constexpr String kFatalSpriteBuffers{"fatal text: sprite buffers", 0, 64, "cannot create the object sprite buffers"};
inline constexpr String kFatalDefaultPath{"fatal text: default path", 0, 64, "cannot load the default song path"};
// The settings files of the eighteen firework settings records, at the
// game's known places; the texts are our own, of the image's lengths.
inline constexpr String kFireworkSettingsFile0{"firework settings file 0", 0x82001F70, 32, "game:\\Fireworks\\fw00____.ini"};
// The eighteen texts lie end to end: 0x82001F90 + 28 is 0x82001FAC, the start of file 2. This text
// fills its slot exactly, with 27 characters and the terminator, so one more character would not
// fit and Lay would return false.
inline constexpr String kFireworkSettingsFile1{"firework settings file 1", 0x82001F90, 28, "game:\\Fireworks\\fw01___.ini"};
inline constexpr String kFireworkSettingsFile2{"firework settings file 2", 0x82001FAC, 32, "game:\\Fireworks\\fw02____.ini"};
inline constexpr String kFireworkSettingsFile3{"firework settings file 3", 0x82001FCC, 32, "game:\\Fireworks\\fw03_____.ini"};
inline constexpr String kFireworkSettingsFile4{"firework settings file 4", 0x82001FEC, 28, "game:\\Fireworks\\fw04___.ini"};
// Each slot is the text with its terminator, rounded up to a multiple of 4. Here 27 + 1 = 28
// leaves nothing over, while file 5 needs 29 + 1 = 30 and gets 32. The underscores only pad a name
// to its length; removing them changes no address but no longer tests the full length.
inline constexpr String kFireworkSettingsFile5{"firework settings file 5", 0x82002008, 32, "game:\\Fireworks\\fw05_____.ini"};
inline constexpr String kFireworkSettingsFile6{"firework settings file 6", 0x82002028, 28, "game:\\Fireworks\\fw06___.ini"};
inline constexpr String kFireworkSettingsFile7{"firework settings file 7", 0x82002044, 36, "game:\\Fireworks\\fw07________.ini"};
inline constexpr String kFireworkSettingsFile8{"firework settings file 8", 0x82002068, 32, "game:\\Fireworks\\fw08______.ini"};
inline constexpr String kFireworkSettingsFile9{"firework settings file 9", 0x82002088, 32, "game:\\Fireworks\\fw09____.ini"};
// 34 characters and the terminator take 35 of the 36 bytes, so a single character can still be
// added here.
inline constexpr String kFireworkSettingsFile10{"firework settings file 10", 0x820020A8, 36, "game:\\Fireworks\\fw10__________.ini"};
inline constexpr String kFireworkSettingsFile11{"firework settings file 11", 0x820020CC, 36, "game:\\Fireworks\\fw11_________.ini"};
inline constexpr String kFireworkSettingsFile12{"firework settings file 12", 0x820020F0, 36, "game:\\Fireworks\\fw12________.ini"};
inline constexpr String kFireworkSettingsFile13{"firework settings file 13", 0x82002114, 36, "game:\\Fireworks\\fw13________.ini"};
inline constexpr String kFireworkSettingsFile14{"firework settings file 14", 0x82002138, 36, "game:\\Fireworks\\fw14_________.ini"};
inline constexpr String kFireworkSettingsFile15{"firework settings file 15", 0x8200215C, 36, "game:\\Fireworks\\fw15_________.ini"};
// The longest of the names: 36 characters and the terminator make 37, rounded up to 40. A buffer
// that has to hold any of the eighteen paths therefore needs at least 37 bytes.
inline constexpr String kFireworkSettingsFile16{"firework settings file 16", 0x82002180, 40, "game:\\Fireworks\\fw16____________.ini"};
// The last slot ends at 0x820021A8 + 36 = 0x820021CC. There is one name for each of the eighteen
// records of kFireworkSettingsGlobal, so a change in the number of files must go together with the
// 18 in that entry's size.
inline constexpr String kFireworkSettingsFile17{"firework settings file 17", 0x820021A8, 36, "game:\\Fireworks\\fw17__________.ini"};

// --- Game core: the game's known console places ----------------------------
inline constexpr Address kGame{"Game", 0x821C1420, 77584};
// Begins directly behind the 4 bytes of kSongHeaderValueB at 0x821A0574 and runs for 344 bytes, to
// 0x821A06D0. A write below offset 0 therefore changes the chart's header value.
inline constexpr Address kGameSetup{"GameSetup", 0x821A0578, 344};
// The 48 bytes end at 0x821C1410, 4 bytes before the random seed, which in turn lies just below
// the game object at 0x821C1420. These are separate variables, so clearing the game object leaves
// the events and the seed as they were.
inline constexpr Address kGameEvents{"GameEvents", 0x821C13E0, 48};
inline constexpr Address kGameRandomSeed{"GameRandomSeed", 0x821C1414, 4};
// A 4-byte cell that holds a pointer; read the word here to reach the ring. It lies 0x108 bytes
// behind the end of the game object, so it is not one of its fields.
inline constexpr Address kGameCommandRing{"commandRingPtr", 0x821D4438, 4};
// The display's refresh rate (float) that the timers divide by.
inline constexpr Address kRefreshRate{"refresh-rate global", 0x821A0560, 4};
// The options block, and its byte that the one-player variants 2 and 3 set.
inline constexpr Address kOptionsBlock{"options block", 0x821A0438, 0x60};
// Offset 7 of the options block (0x821A043F - 0x821A0438), so this entry overlaps the block on
// purpose. The address is odd: use byte access, since a word access here would reach into the next
// field.
inline constexpr Address kOptionsVariantByte{"options block variant byte", 0x821A043F, 1};
// SongHeaderValueB: the chart's second header value (float).
inline constexpr Address kSongHeaderValueB{"SongHeaderValueB", 0x821A0574, 4};
// 36 bytes are the catalogue object itself, up to 0x821BEA38. Its class functions have chosen
// addresses, kSongCatalogueConstructEntry and kSongCatalogueDestroyEntry, although the object sits
// at a known place.
inline constexpr Address kSongCatalogue{"SongCatalogue", 0x821BEA14, 36};
// The burst builders use this entry under the name kPaletteFile, so a change here moves their
// palette as well. Its 12 bytes end at 0x821C0530, exactly where the firework settings records
// begin.
inline constexpr Address kColourTable{"ColourTable", 0x821C0524, 12};
// For a function the size of 4 marks an entry point and says nothing about the length of its code.
// Address entries have no Lay overload and LayDefaults does not write them, so the value is used
// only as a target for calls and hooks.
inline constexpr Address kGameConstruct{"GameConstruct", 0x8207ECD8, 4};
inline constexpr Address kStartMode{"StartMode", 0x8207D250, 4};
inline constexpr Address kFrameTick{"FrameTick", 0x8207D5F0, 4};
// The game's debug print: one empty function that also serves as the exit
// function of the objects that need none.
inline constexpr Address kGameDebugPrint{"game debug print", 0x820616C8, 4};
// Of the other subsystems.
inline constexpr Address kUiFrame{"UiFrame", 0x820A1A98, 4};
// These are known places in the image's code, not the chosen region, so nothing may be moved here
// to make room: a changed digit would point into another function.
inline constexpr Address kVisualizerUpdate{"VisualizerUpdate", 0x82088580, 4};
inline constexpr Address kLoadSongPath{"LoadSongPath", 0x82086948, 4};
inline constexpr Address kMusicOutputCallback{"MusicOutputCallback", 0x82076F68, 4};
inline constexpr Address kUiFrameFlags{"UiFrameFlags", 0x822E710C, 8};
// The object takes 2640 bytes (0xA50), up to 0x821A27F8. The size counts its fields only; what its
// pointers lead to is not included.
inline constexpr Address kScreenManager{"ScreenManager", 0x821A1DA8, 2640};
// 4008 is 0xFA8, so the pool ends at 0x822E70E8, the first byte of its lock. Writing past the pool
// damages the lock before anything else.
inline constexpr Address kStringPool{"StringPool", 0x822E6140, 4008};
inline constexpr Address kStringPoolLock{"StringPoolLock", 0x822E70E8, 28};
// By far the largest entry, a little over 1 MiB: 1087088 is 0x109670, which ends at 0x822E6138,
// where the TextLinesHolder begins. Committing only the first pages of the interface's data is not
// enough for code that walks the whole font.
inline constexpr Address kFont{"Font", 0x821DCAC8, 1087088};
// Its 500 bytes end at 0x821D48C4, 4 bytes before the interface's text records at 0x821D48C8.
inline constexpr Address kElementTypeRegistry{"ElementTypeRegistry", 0x821D46D0, 500};

// --- Game core: chosen console places --------------------------------------
// Globals without a known address of the game, and the core's functions reached by
// address. Functions from kChosenBase + 0x4000, globals from + 0x10000.
inline constexpr uint32_t kCoreFunctions = kChosenBase + 0x4000;
// The two bases are 0x83804000 for functions and 0x83810000 for globals. The functions have 0x2000
// bytes, or 2048 slots of 4, before kServiceFunctions begins at 0x83806000. The globals are real
// storage and need CommitChosenRegion before their first use, which also starts them at zero.
inline constexpr uint32_t kCoreGlobals = kChosenBase + 0x10000;

// The core globals are packed without gaps: 4 bytes here, 8 for the display size at +4, 4 at +0xC,
// then the lock at +0x10. Making one larger means moving those behind it.
inline constexpr Address kMainThreadIdGlobal{"MainThreadId", kCoreGlobals + 0x0, 4};
inline constexpr Address kDisplaySizeGlobal{"DisplaySize", kCoreGlobals + 0x4, 8};
// Called a byte, but 4 bytes are set aside, which puts the lock that follows on a 16-byte
// boundary.
inline constexpr Address kCameraOptionByte{"camera option byte of the options", kCoreGlobals + 0xC, 4};
// Held by the loading frames around the interface, and by the loading
// thread around its writes of the set-up record.
inline constexpr Address kLoadingLockGlobal{"loading lock", kCoreGlobals + 0x10, 28};

// Function slots go up in steps of 4, and each address may stand for one function only, because
// calls by address are told apart by nothing else. Give a new function a free offset and do not
// reuse one.
inline constexpr Address kLoadingThreadMainEntry{"LoadingThreadMain", kCoreFunctions + 0x00, 4};
inline constexpr Address kThreadTrampolineEntry{"ThreadTrampoline", kCoreFunctions + 0x04, 4};
inline constexpr Address kDirtyDiscThreadEntry{"DirtyDiscThread", kCoreFunctions + 0x08, 4};
inline constexpr Address kRaiseFatalErrorEntry{"RaiseFatalError", kCoreFunctions + 0x0C, 4};
inline constexpr Address kFatalDiscErrorEntry{"FatalDiscError", kCoreFunctions + 0x10, 4};
inline constexpr Address kStartWorkerThreadEntry{"StartWorkerThread", kCoreFunctions + 0x14, 4};
inline constexpr Address kReleaseFinishedThreadEntry{"ReleaseFinishedThread", kCoreFunctions + 0x18, 4};
inline constexpr Address kPrepareTitleLaunchEntry{"PrepareTitleLaunch", kCoreFunctions + 0x1C, 4};
inline constexpr Address kSortSceneSpritesEntry{"SortSceneSprites", kCoreFunctions + 0x20, 4};
inline constexpr Address kCameraRecordInitEntry{"CameraRecordInit", kCoreFunctions + 0x24, 4};
inline constexpr Address kGameSetupConstructEntry{"GameSetupConstruct", kCoreFunctions + 0x28, 4};
inline constexpr Address kPlayerSlotAtEntry{"PlayerSlotAt", kCoreFunctions + 0x2C, 4};
inline constexpr Address kSetupPairEntryAtEntry{"SetupPairEntryAt", kCoreFunctions + 0x30, 4};
inline constexpr Address kSetupPlayerWordAtEntry{"SetupPlayerWordAt", kCoreFunctions + 0x34, 4};
inline constexpr Address kPlayerSlotSetFlagEntry{"PlayerSlotSetFlag", kCoreFunctions + 0x38, 4};
inline constexpr Address kPlayerSlotGetFlagEntry{"PlayerSlotGetFlag", kCoreFunctions + 0x3C, 4};
inline constexpr Address kPlayerSlotOptionEntry{"PlayerSlotOption", kCoreFunctions + 0x40, 4};
inline constexpr Address kPlayerOptionByIndexEntry{"PlayerOptionByIndex", kCoreFunctions + 0x44, 4};
inline constexpr Address kPlayerSlotTableValueEntry{"PlayerSlotTableValue", kCoreFunctions + 0x48, 4};
inline constexpr Address kResetPlayerSlotEntry{"ResetPlayerSlot", kCoreFunctions + 0x4C, 4};
inline constexpr Address kStopPlayerSlotCueEntry{"StopPlayerSlotCue", kCoreFunctions + 0x50, 4};
// The four mode selectors are consecutive: mode n is at +0x54 + 4n, so mode 3 is at +0x60. The
// two-player and visualizer selectors follow from +0x64 to +0x70.
inline constexpr Address kGameSetupSelectMode0Entry{"GameSetupSelectMode0", kCoreFunctions + 0x54, 4};
inline constexpr Address kGameSetupSelectMode1Entry{"GameSetupSelectMode1", kCoreFunctions + 0x58, 4};
inline constexpr Address kGameSetupSelectMode2Entry{"GameSetupSelectMode2", kCoreFunctions + 0x5C, 4};
inline constexpr Address kGameSetupSelectMode3Entry{"GameSetupSelectMode3", kCoreFunctions + 0x60, 4};
inline constexpr Address kGameSetupSelectTwoPlayer0Entry{"GameSetupSelectTwoPlayer0", kCoreFunctions + 0x64, 4};
inline constexpr Address kGameSetupSelectTwoPlayer1Entry{"GameSetupSelectTwoPlayer1", kCoreFunctions + 0x68, 4};
inline constexpr Address kGameSetupSelectVisualizerAEntry{"GameSetupSelectVisualizerA", kCoreFunctions + 0x6C, 4};
inline constexpr Address kGameSetupSelectVisualizerBEntry{"GameSetupSelectVisualizerB", kCoreFunctions + 0x70, 4};
inline constexpr Address kStartPlayFromMenuEntry{"StartPlayFromMenu", kCoreFunctions + 0x74, 4};
inline constexpr Address kReturnToFrontEndEntry{"ReturnToFrontEnd", kCoreFunctions + 0x78, 4};
inline constexpr Address kSelectTrackMusicEntry{"SelectTrackMusic", kCoreFunctions + 0x7C, 4};
// The last single function of the core, at 0x83804080. New ones can go from +0x84 up to +0x1FC; at
// +0x200 the exit functions' table starts, whose row 73 is at +0x320.
inline constexpr Address kGameProcessEntry{"game process entry", kCoreFunctions + 0x80, 4};
// The exit functions of the global objects: row r (1..73) at + 4 (r - 1).
inline constexpr Address kGlobalExitFunctions{"global objects' exit functions", kCoreFunctions + 0x200, 73 * 4};

// --- Entry points of the other subsystems that the core calls ---------------
// (chosen; the later issues keep the addresses and replace the bodies).
inline constexpr uint32_t kServiceFunctions = kChosenBase + 0x6000;
// 0x83820000, 64 KiB above the core's globals. It is storage like those and lies in the region
// that CommitChosenRegion commits and zeroes.
inline constexpr uint32_t kServiceGlobals = kChosenBase + 0x20000;

// Renderer (subsystem 7).
inline constexpr Address kInitGraphicsDeviceEntry{"InitGraphicsDevice", kServiceFunctions + 0x000, 4};
// Each subsystem has a block of 0x100 bytes, 64 slots, beginning with the renderer at +0x000 and
// going up to the core's data parts at +0x900. Since the addresses outlive the function bodies,
// add a function at the end of its own block and do not renumber.
inline constexpr Address kInitRendererEntry{"InitRenderer", kServiceFunctions + 0x004, 4};
inline constexpr Address kPrerenderPassAEntry{"PrerenderPassA", kServiceFunctions + 0x008, 4};
inline constexpr Address kPrerenderPassBEntry{"PrerenderPassB", kServiceFunctions + 0x00C, 4};
inline constexpr Address kRenderFrameEntry{"RenderFrame", kServiceFunctions + 0x010, 4};
inline constexpr Address kUpdateSceneDataEntry{"UpdateSceneData", kServiceFunctions + 0x014, 4};
inline constexpr Address kFlashListInitEntry{"FlashListInit", kServiceFunctions + 0x018, 4};
inline constexpr Address kResizeArray64Entry{"ResizeArray64", kServiceFunctions + 0x01C, 4};
inline constexpr Address kPackedResourceConstructEntry{"PackedResourceConstruct", kServiceFunctions + 0x020, 4};
inline constexpr Address kPackedResourceReleaseThunkEntry{"PackedResourceReleaseThunk", kServiceFunctions + 0x024, 4};
inline constexpr Address kRenderGlobalsConstructEntry{"RenderGlobalsConstruct", kServiceFunctions + 0x028, 4};
// Camera, paths and scene (subsystem 6).
inline constexpr Address kSpriteListInitEntry{"SpriteListInit", kServiceFunctions + 0x100, 4};
inline constexpr Address kObjectSpriteBuffersCreateEntry{"ObjectSpriteBuffersCreate", kServiceFunctions + 0x104, 4};
inline constexpr Address kRandomSpritesInitEntry{"RandomSpritesInit", kServiceFunctions + 0x108, 4};
inline constexpr Address kSceneStateInitEntry{"SceneStateInit", kServiceFunctions + 0x10C, 4};
inline constexpr Address kUpdateSceneEntry{"UpdateScene", kServiceFunctions + 0x110, 4};
inline constexpr Address kVisualizerSetupEntry{"VisualizerSetup", kServiceFunctions + 0x114, 4};
// +0x118 unused: the camera record's constructor runs the shake
// (kCameraShakeUpdateEntry).
inline constexpr Address kAimAtPointEntry{"AimAtPoint", kServiceFunctions + 0x11C, 4};
inline constexpr Address kPerspectiveFromFovEntry{"PerspectiveFromFov", kServiceFunctions + 0x120, 4};
inline constexpr Address kMatrix4CopyEntry{"Matrix4Copy", kServiceFunctions + 0x124, 4};
// Rhythm gameplay (subsystem 4).
inline constexpr Address kUpdateControllersEntry{"UpdateControllers", kServiceFunctions + 0x200, 4};
inline constexpr Address kPlayUpdateEntry{"PlayUpdate", kServiceFunctions + 0x204, 4};
inline constexpr Address kSetPlayPresenceEntry{"SetPlayPresence", kServiceFunctions + 0x208, 4};
inline constexpr Address kEnterPlayEntry{"EnterPlay", kServiceFunctions + 0x20C, 4};
inline constexpr Address kPrepareSongMusicEntry{"PrepareSongMusic", kServiceFunctions + 0x210, 4};
inline constexpr Address kResetFaderEntry{"ResetFader", kServiceFunctions + 0x214, 4};
inline constexpr Address kUpdateTimersEntry{"UpdateTimers", kServiceFunctions + 0x218, 4};
inline constexpr Address kInitPlaySoundsEntry{"InitPlaySounds", kServiceFunctions + 0x21C, 4};
inline constexpr Address kResetPlaySessionEntry{"ResetPlaySession", kServiceFunctions + 0x220, 4};
inline constexpr Address kResetPlayerSlotsEntry{"ResetPlayerSlots", kServiceFunctions + 0x224, 4};
inline constexpr Address kReleaseBuffersEntry{"ReleaseBuffers", kServiceFunctions + 0x228, 4};
inline constexpr Address kInitRumbleTuningEntry{"InitRumbleTuning", kServiceFunctions + 0x22C, 4};
inline constexpr Address kInitControllerRecordsEntry{"InitControllerRecords", kServiceFunctions + 0x230, 4};
inline constexpr Address kResetSongPathsEntry{"ResetSongPaths", kServiceFunctions + 0x234, 4};
// Fireworks and sparks (subsystem 5).
inline constexpr Address kParticleSystemInitEntry{"ParticleSystemInit", kServiceFunctions + 0x300, 4};
// The role already ends in Entry, so the constant adds no second one, unlike
// kMusicStreamResetEntryEntry. Use the constant, not a name built from the role, when looking for
// an entry.
inline constexpr Address kParticleWorkerEntry{"ParticleWorkerEntry", kServiceFunctions + 0x304, 4};
// One entry address per worker, so that each thread can be started at a different function: worker
// n is at +0x308 + 4n, and worker 2 at 0x83806310.
inline constexpr Address kSparkWorkerThread0Entry{"SparkWorkerThread0", kServiceFunctions + 0x308, 4};
inline constexpr Address kSparkWorkerThread1Entry{"SparkWorkerThread1", kServiceFunctions + 0x30C, 4};
inline constexpr Address kSparkWorkerThread2Entry{"SparkWorkerThread2", kServiceFunctions + 0x310, 4};
inline constexpr Address kSparkWorkerThread3Entry{"SparkWorkerThread3", kServiceFunctions + 0x314, 4};
inline constexpr Address kCommandRingPushEntry{"CommandRingPush", kServiceFunctions + 0x318, 4};
inline constexpr Address kFireworkSettingsBuildEntry{"FireworkSettingsBuild", kServiceFunctions + 0x31C, 4};
// Game sound and music (subsystem 9).
inline constexpr Address kInitAudioMixEntry{"InitAudioMix", kServiceFunctions + 0x400, 4};
inline constexpr Address kLayeredLoopsInitEntry{"LayeredLoopsInit", kServiceFunctions + 0x404, 4};
inline constexpr Address kLayeredLoopsUpdateEntry{"LayeredLoopsUpdate", kServiceFunctions + 0x408, 4};
inline constexpr Address kUpdateSoundCuesEntry{"UpdateSoundCues", kServiceFunctions + 0x40C, 4};
// The doubled ending is intended: the role is MusicStreamResetEntry and the constant adds its
// usual Entry. kUiRenderPassEntryEntry is formed in the same way.
inline constexpr Address kMusicStreamResetEntryEntry{"MusicStreamResetEntry", kServiceFunctions + 0x410, 4};
inline constexpr Address kFormatPathStringEntry{"FormatPathString", kServiceFunctions + 0x414, 4};
inline constexpr Address kSoundCueReleaseEntry{"SoundCueRelease", kServiceFunctions + 0x418, 4};
// UI framework and text (subsystem 10).
inline constexpr Address kUiRenderPassEntryEntry{"UiRenderPassEntry", kServiceFunctions + 0x500, 4};
inline constexpr Address kQueueUiEventEntry{"QueueUiEvent", kServiceFunctions + 0x504, 4};
inline constexpr Address kCallGlobalScriptFunctionEntry{"CallGlobalScriptFunction", kServiceFunctions + 0x508, 4};
inline constexpr Address kRegisterElementTypesEntry{"RegisterElementTypes", kServiceFunctions + 0x50C, 4};
inline constexpr Address kElementListsDestroyEntry{"ElementListsDestroy", kServiceFunctions + 0x510, 4};
inline constexpr Address kTextObjectsStaticInitEntry{"TextObjectsStaticInit", kServiceFunctions + 0x514, 4};
inline constexpr Address kTextTablesDestroyEntry{"TextTablesDestroy", kServiceFunctions + 0x518, 4};
inline constexpr Address kUiSpritePoolInitEntry{"UiSpritePoolInit", kServiceFunctions + 0x51C, 4};
inline constexpr Address kUiQuadListInitEntry{"UiQuadListInit", kServiceFunctions + 0x520, 4};
// Menu screens (subsystem 11).
inline constexpr Address kScreensStaticDestroyEntry{"ScreensStaticDestroy", kServiceFunctions + 0x600, 4};
// Script bindings and online services (subsystem 12).
inline constexpr Address kScriptStartupEntry{"ScriptStartup", kServiceFunctions + 0x700, 4};
inline constexpr Address kNotifyInitEntry{"NotifyInit", kServiceFunctions + 0x704, 4};
inline constexpr Address kNotifyPollEntry{"NotifyPoll", kServiceFunctions + 0x708, 4};
inline constexpr Address kOnlineUserFrameCheckEntry{"OnlineUserFrameCheck", kServiceFunctions + 0x70C, 4};
inline constexpr Address kScoreReadTaskConstructEntry{"ScoreReadTaskConstruct", kServiceFunctions + 0x710, 4};
inline constexpr Address kLiveSessionConstructEntry{"LiveSessionConstruct", kServiceFunctions + 0x714, 4};
inline constexpr Address kLiveSessionInitEntry{"LiveSessionInit", kServiceFunctions + 0x718, 4};
inline constexpr Address kStatsWriteTaskConstructEntry{"StatsWriteTaskConstruct", kServiceFunctions + 0x71C, 4};
inline constexpr Address kStatsWriteTaskInitEntry{"StatsWriteTaskInit", kServiceFunctions + 0x720, 4};
inline constexpr Address kLeaderboardEnumConstructEntry{"LeaderboardEnumConstruct", kServiceFunctions + 0x724, 4};
inline constexpr Address kLeaderboardEnumInitEntry{"LeaderboardEnumInit", kServiceFunctions + 0x728, 4};
inline constexpr Address kStatsReadTaskConstructEntry{"StatsReadTaskConstruct", kServiceFunctions + 0x72C, 4};
inline constexpr Address kStatsReadTaskInitEntry{"StatsReadTaskInit", kServiceFunctions + 0x730, 4};
inline constexpr Address kFriendsTaskConstructEntry{"FriendsTaskConstruct", kServiceFunctions + 0x734, 4};
inline constexpr Address kFriendsTaskInitEntry{"FriendsTaskInit", kServiceFunctions + 0x738, 4};
// The update functions are grouped behind the construct and init ones, so the offset does not show
// which belong together: the live session is constructed at +0x714 and initialised at +0x718, but
// updated at +0x740.
inline constexpr Address kReadScoresUpdateEntry{"ReadScoresUpdate", kServiceFunctions + 0x73C, 4};
inline constexpr Address kLiveSessionUpdateEntry{"LiveSessionUpdate", kServiceFunctions + 0x740, 4};
inline constexpr Address kStatsWriteTaskUpdateEntry{"StatsWriteTaskUpdate", kServiceFunctions + 0x744, 4};
inline constexpr Address kZStreamConstructEntry{"ZStreamConstruct", kServiceFunctions + 0x748, 4};
inline constexpr Address kZStreamDestroyEntry{"ZStreamDestroy", kServiceFunctions + 0x74C, 4};
inline constexpr Address kNotifyListenerDestroyEntry{"NotifyListenerDestroy", kServiceFunctions + 0x750, 4};
// Self-contained object module (subsystem 16).
inline constexpr Address kModuleInitDescriptorEntry{"ModuleInitDescriptor", kServiceFunctions + 0x800, 4};
inline constexpr Address kModuleRegisterNodeEntry{"ModuleRegisterNode", kServiceFunctions + 0x804, 4};
// The game core's data parts (ini reader, catalogue, progress, start-up
// resources), reached from the start-up.
inline constexpr Address kResetProgressRecordEntry{"ResetProgressRecord", kServiceFunctions + 0x900, 4};
inline constexpr Address kLoadGameTexturesEntry{"LoadGameTextures", kServiceFunctions + 0x904, 4};
inline constexpr Address kCreateGameVertexBuffersEntry{"CreateGameVertexBuffers", kServiceFunctions + 0x908, 4};
inline constexpr Address kLoadGameShadersEntry{"LoadGameShaders", kServiceFunctions + 0x90C, 4};
inline constexpr Address kTextureHolderLoadEntry{"TextureHolderLoad", kServiceFunctions + 0x910, 4};
inline constexpr Address kInitGameSoundsEntry{"InitGameSounds", kServiceFunctions + 0x914, 4};
inline constexpr Address kInitMusicOutputEntry{"InitMusicOutput", kServiceFunctions + 0x918, 4};
inline constexpr Address kLoadSongCatalogueEntry{"LoadSongCatalogue", kServiceFunctions + 0x91C, 4};
inline constexpr Address kCatalogueFindTrackEntry{"CatalogueFindTrack", kServiceFunctions + 0x920, 4};
inline constexpr Address kInitOnlineUserRecordsEntry{"InitOnlineUserRecords", kServiceFunctions + 0x924, 4};
inline constexpr Address kBlockFileLoadEntry{"BlockFileLoad", kServiceFunctions + 0x928, 4};
inline constexpr Address kBlockFileFreeEntry{"BlockFileFree", kServiceFunctions + 0x92C, 4};
inline constexpr Address kSongCatalogueConstructEntry{"SongCatalogueConstruct", kServiceFunctions + 0x930, 4};
// Ends the chosen functions of this header at 0x83806938. The offset +0x938 is the next free one
// in this block.
inline constexpr Address kSongCatalogueDestroyEntry{"SongCatalogueDestroy", kServiceFunctions + 0x934, 4};

// Globals of the other subsystems without a known address of the game.
inline constexpr Address kRenderDeviceGlobal{"RenderDevice", kServiceGlobals + 0x000, 8};
// Directly behind the 8 bytes of kRenderDeviceGlobal, so that object cannot grow without
// overwriting this word.
inline constexpr Address kRenderDeviceRefsGlobal{"renderer first device word", kServiceGlobals + 0x008, 4};
// Lies at +0x14, which leaves the 8 bytes from +0xC to +0x13 without an entry. The cell holds a
// pointer, so the array itself is elsewhere.
inline constexpr Address kRendererArrayGlobal{"renderer array pointer", kServiceGlobals + 0x014, 4};
// 16 bytes for four floats, ending at +0x28, where the first static PackedResource begins.
inline constexpr Address kRendererColourVectorGlobal{"renderer second colour vector", kServiceGlobals + 0x018, 16};
inline constexpr Address kPackedResourceAGlobal{"first static PackedResource", kServiceGlobals + 0x028, 24};
// The second static bundle is the interface's: the bundle object of the
// UiTextureTable (+76).
inline constexpr Address kPackedResourceBGlobal{"second static PackedResource", 0x822E720C, 24};
// 112 bytes from +0xE0 to +0x150. Nothing in this header claims the space from there to +0x300.
inline constexpr Address kRenderTargetsGlobal{"RenderTargets", kServiceGlobals + 0x0E0, 112};
inline constexpr Address kRocketPoolGlobal{"rocket-pool global", kServiceGlobals + 0x300, 4};
// The ending Global does not tell where a variable lies. This one is at a place known in the
// image, so it needs the image region committed; CommitChosenRegion covers only those built on
// kCoreGlobals or kServiceGlobals.
inline constexpr Address kParticleSystemGlobal{"particle-system global", 0x821C051C, 4};
inline constexpr Address kNewestSongTimeGlobal{"newest song-time global", 0x821BE9C8, 4};
inline constexpr Address kRocketConstructionGlobal{"rocket construction global", 0x821A01B0, 4};
inline constexpr Address kLaunchCounterGlobal{"launch counter", 0x821BE9D4, 4};
inline constexpr Address kNotifyListenerGlobal{"NotifyListener", kServiceGlobals + 0x320, 32};
inline constexpr Address kScriptStateHolderGlobal{"ScriptStateHolder", 0x821A0CB0, 104};
// The 4-byte holder begins where the 8 bytes of kUiFrameFlags end, at 0x822E7114, so a third flag
// word would overwrite the pool's holder.
inline constexpr Address kUiSpritePoolGlobal{"interface sprite pool holder", 0x822E7114, 4};
inline constexpr Address kUiRootGlobal{"UiRoot", 0x821A1D08, 76};
inline constexpr Address kUiQuadListGlobal{"UiQuadList", 0x822E7188, 52};
// The text-lines holder: +0 the line count, +4 the TextLine array.
inline constexpr Address kScreensTextLinesGlobal{"TextLinesHolder", 0x822E6138, 8};
inline constexpr Address kModuleTypeRecordGlobal{"object module type record", kServiceGlobals + 0x450, 40};
// Starts at +0x480, 8 bytes behind the end of the type record (0x450 + 40 = 0x478).
inline constexpr Address kModuleTypeNodeGlobal{"object module type node", kServiceGlobals + 0x480, 20};
// Record n is at 0x821C0530 + 208n: record 17 begins at 0x821C1300, and the 3744 bytes end at
// 0x821C13D0. That is 16 bytes short of kGameEvents, so a nineteenth record would run over the
// events, the seed and the start of the game object.
inline constexpr Address kFireworkSettingsGlobal{"FireworkSettings records", 0x821C0530, 18 * 208};

// Every entry above, for the registry's list.
inline constexpr const Value* kCoreValues[] = {
    &kFaderConstant, &kFrameTimerStep, &kCameraDefaultFov, &kCameraDefaultAspect, &kCameraDefaultShakeRate,
    &kCameraFieldOfView, &kWidescreenAspect, &kStandardAspect, &kProjectionDepthD1, &kProjectionDepthD2,
    &kViewPointX, &kViewPointY, &kViewPointZ, &kCameraAimHeight, &kSceneParameterFloat, &kSceneParameterWord,
    &kThirdTransformValue, &kDisplayInitialWidth, &kDisplayInitialHeight, &kFlashDecayFactor,
    &kLayoutValueBWide, &kLayoutValueANarrow, &kLayoutValueBNarrow, &kArrowScaleFactor, &kLevelSpeedValue0,
    &kLevelSpeedValue1, &kLevelSpeedValue2, &kVariant3SpeedValue, &kSetupConstant0, &kSetupConstant1,
    &kSetupConstant2, &kStartupEventName, &kLoadFinishedEventName, &kSaveFinishedEventName, &kDefaultPathName,
    &kDebugGameMainStart, &kDebugGameMainLoaded, &kDebugNetworking, &kDebugNotify,
    &kDebugProgressSize, &kDebugTextures, &kDebugShaders, &kDebugSounds, &kDebugFrameStep, &kDebugProfileLoaded,
    &kDebugProfileSaved, &kDebugJobNotCreated, &kDebugJobFinished, &kDebugJobRunning, &kDebugJobStillActive,
    &kFatalJobNotStarted, &kFatalSpriteBuffers, &kFatalDefaultPath, &kFireworkSettingsFile0,
    &kFireworkSettingsFile1, &kFireworkSettingsFile2, &kFireworkSettingsFile3, &kFireworkSettingsFile4,
    &kFireworkSettingsFile5, &kFireworkSettingsFile6, &kFireworkSettingsFile7, &kFireworkSettingsFile8,
    &kFireworkSettingsFile9, &kFireworkSettingsFile10, &kFireworkSettingsFile11, &kFireworkSettingsFile12,
    &kFireworkSettingsFile13, &kFireworkSettingsFile14, &kFireworkSettingsFile15, &kFireworkSettingsFile16,
    &kFireworkSettingsFile17, &kGame, &kGameSetup, &kGameEvents, &kGameRandomSeed, &kGameCommandRing,
    &kRefreshRate, &kOptionsBlock, &kOptionsVariantByte, &kSongHeaderValueB, &kSongCatalogue, &kColourTable,
    &kGameConstruct, &kStartMode, &kFrameTick, &kGameDebugPrint, &kUiFrame, &kVisualizerUpdate,
    &kLoadSongPath, &kMusicOutputCallback, &kUiFrameFlags, &kScreenManager, &kStringPool, &kStringPoolLock,
    &kFont, &kElementTypeRegistry, &kMainThreadIdGlobal, &kDisplaySizeGlobal, &kCameraOptionByte,
    &kLoadingLockGlobal, &kLoadingThreadMainEntry, &kThreadTrampolineEntry, &kDirtyDiscThreadEntry,
    &kRaiseFatalErrorEntry, &kFatalDiscErrorEntry, &kStartWorkerThreadEntry, &kReleaseFinishedThreadEntry,
    &kPrepareTitleLaunchEntry, &kSortSceneSpritesEntry, &kCameraRecordInitEntry, &kGameSetupConstructEntry,
    &kPlayerSlotAtEntry, &kSetupPairEntryAtEntry, &kSetupPlayerWordAtEntry, &kPlayerSlotSetFlagEntry,
    &kPlayerSlotGetFlagEntry, &kPlayerSlotOptionEntry, &kPlayerOptionByIndexEntry,
    &kPlayerSlotTableValueEntry, &kResetPlayerSlotEntry, &kStopPlayerSlotCueEntry,
    &kGameSetupSelectMode0Entry, &kGameSetupSelectMode1Entry, &kGameSetupSelectMode2Entry,
    &kGameSetupSelectMode3Entry, &kGameSetupSelectTwoPlayer0Entry, &kGameSetupSelectTwoPlayer1Entry,
    &kGameSetupSelectVisualizerAEntry, &kGameSetupSelectVisualizerBEntry, &kStartPlayFromMenuEntry,
    &kReturnToFrontEndEntry, &kSelectTrackMusicEntry, &kGameProcessEntry, &kGlobalExitFunctions,
    &kInitGraphicsDeviceEntry, &kInitRendererEntry, &kPrerenderPassAEntry, &kPrerenderPassBEntry,
    &kRenderFrameEntry, &kUpdateSceneDataEntry, &kFlashListInitEntry, &kResizeArray64Entry,
    &kPackedResourceConstructEntry, &kPackedResourceReleaseThunkEntry, &kRenderGlobalsConstructEntry,
    &kSpriteListInitEntry, &kObjectSpriteBuffersCreateEntry, &kRandomSpritesInitEntry, &kSceneStateInitEntry,
    &kUpdateSceneEntry, &kVisualizerSetupEntry, &kAimAtPointEntry,
    &kPerspectiveFromFovEntry, &kMatrix4CopyEntry, &kUpdateControllersEntry, &kPlayUpdateEntry,
    &kSetPlayPresenceEntry, &kEnterPlayEntry, &kPrepareSongMusicEntry, &kResetFaderEntry, &kUpdateTimersEntry,
    &kInitPlaySoundsEntry, &kResetPlaySessionEntry, &kResetPlayerSlotsEntry, &kReleaseBuffersEntry,
    &kInitRumbleTuningEntry, &kInitControllerRecordsEntry, &kResetSongPathsEntry, &kParticleSystemInitEntry,
    &kParticleWorkerEntry, &kSparkWorkerThread0Entry, &kSparkWorkerThread1Entry, &kSparkWorkerThread2Entry,
    &kSparkWorkerThread3Entry, &kCommandRingPushEntry, &kFireworkSettingsBuildEntry, &kInitAudioMixEntry,
    &kLayeredLoopsInitEntry, &kLayeredLoopsUpdateEntry, &kUpdateSoundCuesEntry, &kMusicStreamResetEntryEntry,
    &kFormatPathStringEntry, &kSoundCueReleaseEntry, &kUiRenderPassEntryEntry, &kQueueUiEventEntry,
    &kCallGlobalScriptFunctionEntry, &kRegisterElementTypesEntry, &kElementListsDestroyEntry,
    &kTextObjectsStaticInitEntry, &kTextTablesDestroyEntry, &kUiSpritePoolInitEntry, &kUiQuadListInitEntry,
    &kScreensStaticDestroyEntry, &kScriptStartupEntry, &kNotifyInitEntry, &kNotifyPollEntry,
    &kOnlineUserFrameCheckEntry, &kScoreReadTaskConstructEntry, &kLiveSessionConstructEntry,
    &kLiveSessionInitEntry, &kStatsWriteTaskConstructEntry, &kStatsWriteTaskInitEntry,
    &kLeaderboardEnumConstructEntry, &kLeaderboardEnumInitEntry, &kStatsReadTaskConstructEntry,
    &kStatsReadTaskInitEntry, &kFriendsTaskConstructEntry, &kFriendsTaskInitEntry, &kReadScoresUpdateEntry,
    &kLiveSessionUpdateEntry, &kStatsWriteTaskUpdateEntry, &kZStreamConstructEntry, &kZStreamDestroyEntry,
    &kNotifyListenerDestroyEntry, &kModuleInitDescriptorEntry, &kModuleRegisterNodeEntry,
    &kResetProgressRecordEntry, &kLoadGameTexturesEntry, &kCreateGameVertexBuffersEntry,
    &kLoadGameShadersEntry, &kTextureHolderLoadEntry, &kInitGameSoundsEntry, &kInitMusicOutputEntry,
    &kLoadSongCatalogueEntry, &kCatalogueFindTrackEntry, &kInitOnlineUserRecordsEntry, &kBlockFileLoadEntry,
    &kBlockFileFreeEntry, &kSongCatalogueConstructEntry, &kSongCatalogueDestroyEntry, &kRenderDeviceGlobal,
    &kRenderDeviceRefsGlobal, &kRendererArrayGlobal, &kRendererColourVectorGlobal,
    &kPackedResourceAGlobal, &kPackedResourceBGlobal, &kRenderTargetsGlobal,
    &kRocketPoolGlobal, &kParticleSystemGlobal, &kNewestSongTimeGlobal,
    &kRocketConstructionGlobal, &kLaunchCounterGlobal, &kNotifyListenerGlobal, &kScriptStateHolderGlobal,
    &kUiSpritePoolGlobal, &kUiRootGlobal, &kUiQuadListGlobal,
    &kScreensTextLinesGlobal, &kModuleTypeRecordGlobal, &kModuleTypeNodeGlobal, &kFireworkSettingsGlobal,
};

}  // namespace zt::guest::image

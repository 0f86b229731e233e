/*
 * Gives the script runtime's code one named constant for each console address, text and number it
 * needs, then gathers pointers to them in a single array that other code can walk. An entry pairs
 * a label with an address, where 0 stands for none, and with a size or a default value. Functions
 * and globals placed in the chosen region get their addresses as offsets from two bases, while the
 * rest carry literal console addresses. Everything is constexpr, so no start-up code runs and
 * there is no order of initialisation to keep. Only standard headers are included here, so Value,
 * its entry types and kChosenBase must be declared before this point.
 */
#pragma once
// The registry's entries for the script runtime: the Lua functions that
// stand in the table by console address, the script archive's section and
// script names, the loader's texts, the start-up's names and constant
// tables, and the binding modules' names. Included by image_data.h; the
// rules there hold. The texts are our own defaults; the player's game image
// supplies the real ones.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zt::guest::image {

// Chosen: functions from kChosenBase + 0xC0000, globals from + 0xC8000.
inline constexpr uint32_t kScriptFunctions = kChosenBase + 0xC0000;
// Lies 0x8000 bytes above the function base. The highest function offset used below is 0x174, so
// the two ranges stay well apart; a function offset of 0x8000 or more would land among the
// globals.
inline constexpr uint32_t kScriptGlobals = kChosenBase + 0xC8000;

// --- Lua functions by console address ----------------------------------------
// The archive loader (host modules stand in its place) and the base
// library's gcinfo (the command bridge stands there).
inline constexpr Address kLuaLoadFile{"luaL_loadfile", 0x820A6898, 4};
// Lua's base library already registers gcinfo as a global function, so a script that calls it by
// that name reaches the bridge without a binding of its own.
inline constexpr Address kLuaGcInfo{"luaB_gcinfo", 0x820A79C8, 4};
// From here to RunScriptFile the functions take four-byte slots of the chosen region, at offsets
// 0x00 to 0x1C in steps of 4. A new entry needs an offset that is not yet used: two entries with
// the same offset would have the same address, and a table keyed by address could not tell them
// apart.
inline constexpr Address kLuaType{"lua_type", kScriptFunctions + 0x00, 4};
inline constexpr Address kLuaToLString{"lua_tolstring", kScriptFunctions + 0x04, 4};
inline constexpr Address kLuaPushString{"lua_pushstring", kScriptFunctions + 0x08, 4};
// In Lua 5.1 reading a global by name is a macro over lua_getfield with the globals pseudo-index,
// so this one address serves both table fields and globals. The value is pushed even when the
// field is absent, as nil, so the caller has one slot to pop either way.
inline constexpr Address kLuaGetField{"lua_getfield", kScriptFunctions + 0x0C, 4};
// Popping goes through here too, because lua_pop is a macro: lua_pop(L, 1) is lua_settop(L, -2),
// which leaves the former second value on top. That is why the table has no entry for lua_pop.
inline constexpr Address kLuaSetTop{"lua_settop", kScriptFunctions + 0x10, 4};
// Compiles a chunk held in memory and leaves it on the stack as a function without running it; a
// separate call has to follow. The chunk name it takes is what Lua shows in error messages.
inline constexpr Address kLuaLoadBuffer{"luaL_loadbuffer", kScriptFunctions + 0x14, 4};
inline constexpr Address kLuaDoFile{"lua_dofile", kScriptFunctions + 0x18, 4};
// Runs a script file by name on the holder's state (the screen manager and
// the interface root call it).
inline constexpr Address kRunScriptFileEntry{"RunScriptFile", kScriptFunctions + 0x1C, 4};

// --- Script archive and loading ------------------------------------------------
// The read position of the selected archive entry (-1: nothing open).
inline constexpr Address kScriptReadPosition{"script archive read position", kScriptGlobals + 0x00, 4};
// As a signed 32-bit number this is -1, the mark for nothing open. A start value of 0 would
// instead look like an entry that is open at its first byte.
inline constexpr Word kScriptReadPositionInitial{"script archive read position at start", 0, 0xFFFFFFFFu};
// Zero could just as well be the index of a real entry, so this value cannot show whether anything
// is selected. The read position's -1 does that.
inline constexpr Word kScriptSelectedInitial{"script archive selected entry at start", 0, 0};
// The eight characters and the terminating zero fill the size of 9 exactly, so a longer default
// needs a larger size as well.
inline constexpr String kScriptArchiveSection{"script archive section", 0, 9, "ztscript"};
inline constexpr String kFirstScriptName{"first script", 0, 64, "init.lua"};
// Another exact fit: 17 characters and the terminating zero make 18.
inline constexpr String kScriptHolderName{"script state holder name", 0, 18, "ScriptStateHolder"};
inline constexpr String kChunkNameFormat{"script chunk name format", 0, 8, "@%s"};
inline constexpr String kScriptErrorFunction{"script error function", 0, 32, "OnScriptError"};

// --- Glue ---------------------------------------------------------------------------
// The global table that maps text identifiers to string-pool indexes.
inline constexpr String kStringKeyTableName{"string key table name", 0x82004CBC, 8, "Strings"};

// --- Binding modules ---------------------------------------------------------------
inline constexpr String kElementModuleName{"element binding module", 0, 16, "element"};
// The size of 16 leaves 15 characters for a module name plus the terminating zero. The longest
// default of the six is element, with 7.
inline constexpr String kGameModuleName{"game binding module", 0, 16, "game"};
inline constexpr String kScreenModuleName{"screen binding module", 0, 16, "screen"};
inline constexpr String kUiModuleName{"interface binding module", 0, 16, "ui"};
inline constexpr String kSystemModuleName{"system binding module", 0, 16, "system"};
inline constexpr String kOnlineModuleName{"online binding module", 0, 16, "online"};


// --- Start-up ----------------------------------------------------------------------
inline constexpr Address kRegisterScriptConstantTablesEntry{"RegisterScriptConstantTables", kScriptFunctions + 0x20, 4};
// These start-up entries carry on at 0x20, straight after RunScriptFile's 0x1C, although other
// entries are declared in between: the offset sets the address, not the place in the file. The
// group ends at 0x28 and the interface entries begin at 0x100, so 0x2C to 0xFF are not used by
// this header.
inline constexpr Address kRegisterScriptConstantsEntry{"RegisterScriptConstants", kScriptFunctions + 0x24, 4};
inline constexpr Address kRunStartupScriptsEntry{"RunStartupScripts", kScriptFunctions + 0x28, 4};
// The present parameters of the device set-up: +0 the wide-screen byte.
inline constexpr Address kPresentParameters{"present parameters", 0x822E7420, 4};
// The interface's resource-bundle record (chosen place).
// The UiTextureTable's 19 texture words; its bundle object follows at +76
// (kPackedResourceBGlobal).
inline constexpr Address kUiResourceBundleGlobal{"UiTextureTable", 0x822E71C0, 76};
// This text begins where the next one ends: 0x82005F44 + 28 = 0x82005F60. The doubled backslashes
// are single characters in the text, so the default has 17 characters and takes 18 of the 28 bytes
// with its zero.
inline constexpr String kFontFileName{"font data file", 0x82005F60, 28, "game:\\ui\\font.fnt"};
// The 28 bytes run right up to the font file's name, so this size cannot grow without overlapping
// that text. The default takes 19 of them, with its zero.
inline constexpr String kTextLinesFileName{"text-lines file", 0x82005F44, 28, "game:\\ui\\lines.txt"};
inline constexpr String kStartupScriptName{"start-up script", 0, 64, "startup.lua"};
inline constexpr String kStartFunctionName{"start-up start function", 0, 32, "OnStartup"};
// The place is a fixed one of 8 bytes, which leaves room for 7 characters and the terminating
// zero. The default uses 6 of the 8.
inline constexpr String kConstantRootTable{"constant root table", 0x82003B80, 8, "Const"};
// Not one of the nine constant sub-tables listed below; it is a name of its own.
inline constexpr String kConsoleInfoTable{"console information table", 0, 16, "Console"};
// The nine constant sub-tables and their constants, in the order they are
// set; the sixth shares its first and third names with the first.
inline constexpr String kConstTable1{"constant table 1", 0, 16, "HAlign"};
// An entry holds just the constant's name. The value a script reads under that name is not part of
// it, so changing a text here renames a constant and leaves its value alone.
inline constexpr String kConst1a{"constant 1a", 0, 16, "Left"};
inline constexpr String kConst1b{"constant 1b", 0, 16, "Center"};
inline constexpr String kConst1c{"constant 1c", 0, 16, "Right"};
inline constexpr String kConst1d{"constant 1d", 0, 16, "Stretch"};
// The number in an identifier is the sub-table and the letter is the constant's place in it, so
// kConst2e is the fifth constant of the second table. The labels follow the same scheme.
inline constexpr String kConstTable2{"constant table 2", 0, 16, "Button"};
inline constexpr String kConst2a{"constant 2a", 0, 16, "A"};
inline constexpr String kConst2b{"constant 2b", 0, 16, "B"};
inline constexpr String kConst2c{"constant 2c", 0, 16, "X"};
inline constexpr String kConst2d{"constant 2d", 0, 16, "Y"};
inline constexpr String kConst2e{"constant 2e", 0, 16, "Start"};
// Ten names, a to j, for the digits 0 to 9. The letters count from one and the digits from zero:
// 3a is Zero, 3b is One and 3j is Nine.
inline constexpr String kConstTable3{"constant table 3", 0, 16, "Digit"};
inline constexpr String kConst3a{"constant 3a", 0, 16, "Zero"};
inline constexpr String kConst3b{"constant 3b", 0, 16, "One"};
inline constexpr String kConst3c{"constant 3c", 0, 16, "Two"};
inline constexpr String kConst3d{"constant 3d", 0, 16, "Three"};
inline constexpr String kConst3e{"constant 3e", 0, 16, "Four"};
inline constexpr String kConst3f{"constant 3f", 0, 16, "Five"};
inline constexpr String kConst3g{"constant 3g", 0, 16, "Six"};
inline constexpr String kConst3h{"constant 3h", 0, 16, "Seven"};
inline constexpr String kConst3i{"constant 3i", 0, 16, "Eight"};
inline constexpr String kConst3j{"constant 3j", 0, 16, "Nine"};
// Five names for four players: the last, All, stands for no single player, so the number of names
// here must not be taken for the number of players.
inline constexpr String kConstTable4{"constant table 4", 0, 16, "Player"};
inline constexpr String kConst4a{"constant 4a", 0, 16, "P1"};
inline constexpr String kConst4b{"constant 4b", 0, 16, "P2"};
inline constexpr String kConst4c{"constant 4c", 0, 16, "P3"};
inline constexpr String kConst4d{"constant 4d", 0, 16, "P4"};
inline constexpr String kConst4e{"constant 4e", 0, 16, "All"};
inline constexpr String kConstTable5{"constant table 5", 0, 16, "Difficulty"};
inline constexpr String kConst5a{"constant 5a", 0, 16, "Easy"};
inline constexpr String kConst5b{"constant 5b", 0, 16, "Normal"};
inline constexpr String kConst5c{"constant 5c", 0, 16, "Hard"};
// There is no 6a or 6c, because kConst1a and kConst1c serve as the first and third names. With the
// defaults the table reads Left, Middle, Right. Changing kConst1a or kConst1c therefore renames a
// constant in the first table and in this one together.
inline constexpr String kConstTable6{"constant table 6", 0, 16, "TextAlign"};
inline constexpr String kConst6b{"constant 6b", 0, 16, "Middle"};
inline constexpr String kConstTable7{"constant table 7", 0, 16, "Phase"};
inline constexpr String kConst7a{"constant 7a", 0, 16, "Enter"};
inline constexpr String kConst7b{"constant 7b", 0, 16, "Run"};
inline constexpr String kConst7c{"constant 7c", 0, 16, "Leave"};
inline constexpr String kConstTable8{"constant table 8", 0, 16, "Sound"};
inline constexpr String kConst8a{"constant 8a", 0, 16, "Click"};
inline constexpr String kConst8b{"constant 8b", 0, 16, "Back"};
inline constexpr String kConstTable9{"constant table 9", 0, 16, "Language"};
inline constexpr String kConst9a{"constant 9a", 0, 16, "English"};
inline constexpr String kConst9b{"constant 9b", 0, 16, "French"};
inline constexpr String kConst9c{"constant 9c", 0, 16, "Spanish"};
inline constexpr String kConst9d{"constant 9d", 0, 16, "German"};
inline constexpr String kConst9e{"constant 9e", 0, 16, "Italian"};

// --- Interface entries the start-up and the bindings call ----------------------
inline constexpr Address kCreateUiRenderResourcesEntry{"CreateUiRenderResources", kScriptFunctions + 0x100, 4};
// The interface entries step by 4 from 0x100, and the offsets are written out by hand. Inserting
// an entry between two others does not move the later ones; a new entry should take an unused
// offset.
inline constexpr Address kLoadUiResourceBundleEntry{"LoadUiResourceBundle", kScriptFunctions + 0x104, 4};
inline constexpr Address kLoadFontFileEntry{"LoadFontFile", kScriptFunctions + 0x108, 4};
inline constexpr Address kScreenManagerInitEntry{"ScreenManagerInit", kScriptFunctions + 0x10C, 4};
inline constexpr Address kPublishUiEnumsEntry{"PublishUiEnums", kScriptFunctions + 0x110, 4};
inline constexpr Address kPublishUiEnumsBEntry{"PublishUiEnumsB", kScriptFunctions + 0x114, 4};
inline constexpr Address kPublishUiEnumsCEntry{"PublishUiEnumsC", kScriptFunctions + 0x118, 4};
// Stands at a console address and needs no slot in the chosen region. The offsets around it go
// from 0x118 to 0x120, so 0x11C stays unused.
inline constexpr Address kLoadStyleTableEntry{"LoadStyleTable", 0x8208E970, 4};
inline constexpr Address kLoadTextLinesFileEntry{"LoadTextLinesFile", kScriptFunctions + 0x120, 4};
inline constexpr Address kFindElementByIdEntry{"FindElementById", kScriptFunctions + 0x124, 4};
inline constexpr Address kAddElementToRootEntry{"AddElementToRoot", kScriptFunctions + 0x128, 4};
inline constexpr Address kConfigureElementFromTableEntry{"ConfigureElementFromTable", kScriptFunctions + 0x12C, 4};
inline constexpr Address kReadElementParamsFromTableEntry{"ReadElementParamsFromTable", kScriptFunctions + 0x130, 4};
inline constexpr Address kReadElementStyleFromTableEntry{"ReadElementStyleFromTable", kScriptFunctions + 0x134, 4};
inline constexpr Address kParseColourWrapperEntry{"ParseColourWrapper", kScriptFunctions + 0x138, 4};
inline constexpr Address kDrawTextVariantAEntry{"DrawTextVariantA", kScriptFunctions + 0x13C, 4};
inline constexpr Address kDrawTextVariantBEntry{"DrawTextVariantB", kScriptFunctions + 0x140, 4};
inline constexpr Address kDrawTextVariantCEntry{"DrawTextVariantC", kScriptFunctions + 0x144, 4};
// This entry and the next have console addresses, and the chosen offsets skip two slots for them:
// 0x144 is followed by 0x150, with 0x148 and 0x14C unused.
inline constexpr Address kLookupTextEntry{"LookupText", 0x8208D7E0, 4};
inline constexpr Address kFontPrepareTextEntry{"FontPrepareText", 0x8208EB38, 4};
inline constexpr Address kElementChildResetEntry{"ElementChildReset", kScriptFunctions + 0x150, 4};
inline constexpr Address kSweepTextSelectSweepEntry{"SweepTextSelectSweep", kScriptFunctions + 0x154, 4};
inline constexpr Address kElementChildFillEntry{"ElementChildFill", kScriptFunctions + 0x158, 4};
inline constexpr Address kElementChildIsDoneEntry{"ElementChildIsDone", kScriptFunctions + 0x15C, 4};
inline constexpr Address kScreenManagerSetScreenNowEntry{"ScreenManagerSetScreenNow", kScriptFunctions + 0x160, 4};
// Also a console address, but here the chosen offsets leave no gap: 0x160 is followed directly by
// 0x164. A slot's number therefore cannot be worked out from an entry's position in this list.
inline constexpr Address kRequestScreenChangeEntry{"RequestScreenChange", 0x820A3DA8, 4};
inline constexpr Address kUiRootSetPendingScriptEntry{"UiRootSetPendingScript", kScriptFunctions + 0x164, 4};
inline constexpr Address kUiRootRunPendingScriptEntry{"UiRootRunPendingScript", kScriptFunctions + 0x168, 4};
inline constexpr Address kUiRootSetPendingScreenEntry{"UiRootSetPendingScreen", kScriptFunctions + 0x16C, 4};
// At a console address, with 0x170 left unused between its neighbours' offsets 0x16C and 0x174.
inline constexpr Address kTextRecordAtEntry{"TextRecordAt", 0x8208CA88, 4};
// The highest function offset in this header. The slot ends at 0x178, which is the first offset
// free for an addition at the end.
inline constexpr Address kClearUiSpritesEntry{"ClearUiSprites", kScriptFunctions + 0x174, 4};

// --- Element bindings ------------------------------------------------------------------
inline constexpr String kElementTypeKey{"element type key", 0x82003C0C, 8, "type"};
// The same 32 bits are -1 when read as signed and 4294967295 when read as unsigned, so code that
// compares against this value has to use the matching type.
inline constexpr Word kElementFallbackNumber{"element creation fallback number", 0, 0xFFFFFFFFu};
inline constexpr Float kElementDefaultFloat{"element vector default float", 0, 0.0f};
// One is the neutral scale: whatever is multiplied by it keeps its size.
inline constexpr Float kElementTextScale{"element text scale", 0, 1.0f};
// The format through which DrawTextById prepares a looked-up text (16-bit,
// as the prepared texts' formatter reads it).
inline constexpr WideString kElementTextIdFormat{"element text-by-id format", 0, 8, "%s"};
// The 8-bit counterpart of the format above. The two cannot stand in for each other: a 16-bit
// reader would take the % and the s here as one character, 0x2573 in big-endian order, and find no
// conversion. Passing a string as the argument of %s also keeps any % within it literal, so 100%
// comes out unchanged, where using the string itself as the format would try to interpret the
// sign.
inline constexpr String kElementStringFormat{"element draw string format", 0, 8, "%s"};
// In the binding entries the first text is the registry's label and the last is the function's
// name as scripts would see it. Neither is the function: an entry carries no address and no code,
// so the name has to be paired with a handler where the binding is registered.
inline constexpr String kBindCreateElement{"binding CreateElement", 0, 32, "CreateElement"};
inline constexpr String kBindSetElementText{"binding SetElementText", 0, 32, "SetElementText"};
inline constexpr String kBindSetElementVector3{"binding SetElementVector3", 0, 32, "SetElementVector3"};
inline constexpr String kBindSetElementVector2{"binding SetElementVector2", 0, 32, "SetElementVector2"};
inline constexpr String kBindDrawPooledText{"binding DrawPooledText", 0, 32, "DrawPooledText"};
inline constexpr String kBindDrawTextById{"binding DrawTextById", 0, 32, "DrawTextById"};
inline constexpr String kBindDrawString{"binding DrawString", 0, 32, "DrawString"};
inline constexpr String kBindReadElementParams{"binding ReadElementParams", 0, 32, "ReadElementParams"};
inline constexpr String kBindGetElementState{"binding GetElementState", 0, 32, "GetElementState"};
inline constexpr String kBindSetElementState{"binding SetElementState", 0, 32, "SetElementState"};
inline constexpr String kBindSetElementStateFlag{"binding SetElementStateFlag", 0, 32, "SetElementStateFlag"};
inline constexpr String kBindGetElementFlag{"binding GetElementFlag", 0, 32, "GetElementFlag"};
inline constexpr String kBindSetElementFlag{"binding SetElementFlag", 0, 32, "SetElementFlag"};
inline constexpr String kBindSetElementVisible{"binding SetElementVisible", 0, 32, "SetElementVisible"};
inline constexpr String kBindReadElementStyle{"binding ReadElementStyle", 0, 32, "ReadElementStyle"};
// The names of this run tell nothing about what the calls do; their meaning has to be taken from
// the handlers bound to them.
inline constexpr String kBindElementCallA{"binding ElementCallA", 0, 32, "ElementCallA"};
inline constexpr String kBindElementCallB{"binding ElementCallB", 0, 32, "ElementCallB"};
inline constexpr String kBindElementCallC{"binding ElementCallC", 0, 32, "ElementCallC"};
inline constexpr String kBindElementTest{"binding ElementTest", 0, 32, "ElementTest"};
inline constexpr String kBindSetElementColour{"binding SetElementColour", 0, 32, "SetElementColour"};

// --- Screen and interface bindings -----------------------------------------------------
inline constexpr String kBindSetScreenNow{"binding SetScreenNow", 0, 32, "SetScreenNow"};
inline constexpr String kBindChangeScreen{"binding ChangeScreen", 0, 32, "ChangeScreen"};
inline constexpr String kBindSetScreenManagerValue{"binding SetScreenManagerValue", 0, 32, "SetScreenManagerValue"};
inline constexpr String kBindSetUiRootValue{"binding SetUiRootValue", 0, 32, "SetUiRootValue"};
inline constexpr String kBindLoadScreenScript{"binding LoadScreenScript", 0, 32, "LoadScreenScript"};
inline constexpr String kBindSetPendingScreen{"binding SetPendingScreen", 0, 32, "SetPendingScreen"};
inline constexpr String kBindGetScreenName{"binding GetScreenName", 0, 32, "GetScreenName"};
inline constexpr String kBindRunFile{"binding RunFile", 0, 32, "RunFile"};
inline constexpr String kBindGetUiQuadFlag{"binding GetUiQuadFlag", 0, 32, "GetUiQuadFlag"};
inline constexpr String kBindGetTextRecord{"binding GetTextRecord", 0, 32, "GetTextRecord"};
inline constexpr String kBindClearUiSprites{"binding ClearUiSprites", 0, 32, "ClearUiSprites"};

// --- Game bindings -------------------------------------------------------------------
inline constexpr String kBindStartGameMode{"binding StartGameMode", 0, 32, "StartGameMode"};
inline constexpr String kBindStartPlay{"binding StartPlay", 0, 32, "StartPlay"};
inline constexpr String kBindQuitPlay{"binding QuitPlay", 0, 32, "QuitPlay"};
inline constexpr String kBindPlayStateCommand{"binding PlayStateCommand", 0, 32, "PlayStateCommand"};
inline constexpr String kBindMusicCue{"binding MusicCue", 0, 32, "MusicCue"};
inline constexpr String kBindPlayMenuSound{"binding PlayMenuSound", 0, 32, "PlayMenuSound"};
inline constexpr String kBindPlayProfileSound{"binding PlayProfileSound", 0, 32, "PlayProfileSound"};
inline constexpr String kBindPlaySound{"binding PlaySound", 0, 32, "PlaySound"};
inline constexpr String kBindGetPlayRecordTable{"binding GetPlayRecordTable", 0, 32, "GetPlayRecordTable"};
// The longest of the binding names: 23 characters, or 24 bytes with the terminating zero, against
// the 32 each binding entry allows. A new name can have up to 31 characters.
inline constexpr String kBindResetPlayRecordSettings{"binding ResetPlayRecordSettings", 0, 32, "ResetPlayRecordSettings"};
inline constexpr String kBindClearPlayRecord{"binding ClearPlayRecord", 0, 32, "ClearPlayRecord"};
inline constexpr String kBindSetPlayRecordTable{"binding SetPlayRecordTable", 0, 32, "SetPlayRecordTable"};
inline constexpr String kBindGetCurrentSongWord{"binding GetCurrentSongWord", 0, 32, "GetCurrentSongWord"};
inline constexpr String kBindGetLeaderboardView{"binding GetLeaderboardView", 0, 32, "GetLeaderboardView"};
inline constexpr String kBindGetSongLeaderboardView{"binding GetSongLeaderboardView", 0, 32, "GetSongLeaderboardView"};
inline constexpr String kBindShowMarketplace{"binding ShowMarketplace", 0, 32, "ShowMarketplace"};
inline constexpr String kBindLaunchTitleImage{"binding LaunchTitleImage", 0, 32, "LaunchTitleImage"};
// Stands with the game bindings although its name speaks of an element. To find a binding's group,
// go by the section it is declared in and not by its wording.
inline constexpr String kBindGetElementNumber{"binding GetElementNumber", 0, 32, "GetElementNumber"};
inline constexpr String kBindShowAchievements{"binding ShowAchievements", 0, 32, "ShowAchievements"};
inline constexpr String kBindGetPlayerFlags{"binding GetPlayerFlags", 0, 32, "GetPlayerFlags"};
inline constexpr String kBindGetPlayerTable{"binding GetPlayerTable", 0, 32, "GetPlayerTable"};
inline constexpr String kBindGetOptionFlagA{"binding GetOptionFlagA", 0, 32, "GetOptionFlagA"};
inline constexpr String kBindGetOptionFlagB{"binding GetOptionFlagB", 0, 32, "GetOptionFlagB"};
inline constexpr String kBindGameObjectCall{"binding GameObjectCall", 0, 32, "GameObjectCall"};
inline constexpr String kBindLayeredLoopsStart{"binding LayeredLoopsStart", 0, 32, "LayeredLoopsStart"};
inline constexpr String kBindLayeredLoopsStop{"binding LayeredLoopsStop", 0, 32, "LayeredLoopsStop"};
inline constexpr String kBindLayeredLoopsSelect{"binding LayeredLoopsSelect", 0, 32, "LayeredLoopsSelect"};
// The third option getter is declared apart from A and B, so a change that concerns all three has
// to be made in two places.
inline constexpr String kBindGetOptionFlagC{"binding GetOptionFlagC", 0, 32, "GetOptionFlagC"};
// One setter name stands against the three getters A, B and C, so the names do not pair up one to
// one.
inline constexpr String kBindSetOptionFlag{"binding SetOptionFlag", 0, 32, "SetOptionFlag"};
inline constexpr String kBindStartContentScan{"binding StartContentScan", 0, 32, "StartContentScan"};
inline constexpr String kBindPollWorkerThread{"binding PollWorkerThread", 0, 32, "PollWorkerThread"};
inline constexpr String kBindGetSongInfo{"binding GetSongInfo", 0, 32, "GetSongInfo"};
inline constexpr String kBindClearPlayFader{"binding ClearPlayFader", 0, 32, "ClearPlayFader"};
inline constexpr String kBindAwardAchievements{"binding AwardAchievements", 0, 32, "AwardAchievements"};
inline constexpr String kBindUpdateSongUnlocks{"binding UpdateSongUnlocks", 0, 32, "UpdateSongUnlocks"};
inline constexpr String kBindGetSongCounts{"binding GetSongCounts", 0, 32, "GetSongCounts"};
inline constexpr String kBindGetSongList{"binding GetSongList", 0, 32, "GetSongList"};
inline constexpr String kBindShowGamerCard{"binding ShowGamerCard", 0, 32, "ShowGamerCard"};

// --- System bindings -----------------------------------------------------------------
inline constexpr String kBindShowDeviceSelector{"binding ShowDeviceSelector", 0, 32, "ShowDeviceSelector"};
inline constexpr String kBindShowSignin{"binding ShowSignin", 0, 32, "ShowSignin"};
inline constexpr String kBindStartProfileLoad{"binding StartProfileLoad", 0, 32, "StartProfileLoad"};
inline constexpr String kBindStartProfileSave{"binding StartProfileSave", 0, 32, "StartProfileSave"};
inline constexpr String kBindGetProfileFlagA{"binding GetProfileFlagA", 0, 32, "GetProfileFlagA"};
inline constexpr String kBindGetProfileFlagB{"binding GetProfileFlagB", 0, 32, "GetProfileFlagB"};
inline constexpr String kBindProfileCommand{"binding ProfileCommand", 0, 32, "ProfileCommand"};
inline constexpr String kBindSetProfileValue{"binding SetProfileValue", 0, 32, "SetProfileValue"};
inline constexpr String kBindSetProfileWord{"binding SetProfileWord", 0, 32, "SetProfileWord"};
inline constexpr String kBindGetProfileWord{"binding GetProfileWord", 0, 32, "GetProfileWord"};
// This name, the next one and UpdateOnlineRecord further down belong to the system bindings, not
// to the online section that follows. The two friends-list names are here as well.
inline constexpr String kBindSetOnlineFlagA{"binding SetOnlineFlagA", 0, 32, "SetOnlineFlagA"};
inline constexpr String kBindSetOnlineFlagB{"binding SetOnlineFlagB", 0, 32, "SetOnlineFlagB"};
inline constexpr String kBindGetNotifyFlag{"binding GetNotifyFlag", 0, 32, "GetNotifyFlag"};
inline constexpr String kBindAbortFriendsList{"binding AbortFriendsList", 0, 32, "AbortFriendsList"};
inline constexpr String kBindIsPlayerSignedIn{"binding IsPlayerSignedIn", 0, 32, "IsPlayerSignedIn"};
inline constexpr String kBindIsPlayerOnline{"binding IsPlayerOnline", 0, 32, "IsPlayerOnline"};
inline constexpr String kBindPlayerCheckA{"binding PlayerCheckA", 0, 32, "PlayerCheckA"};
inline constexpr String kBindPlayerCheckB{"binding PlayerCheckB", 0, 32, "PlayerCheckB"};
inline constexpr String kBindUpdateOnlineRecord{"binding UpdateOnlineRecord", 0, 32, "UpdateOnlineRecord"};
inline constexpr String kBindPlayerCheckC{"binding PlayerCheckC", 0, 32, "PlayerCheckC"};
inline constexpr String kBindStartFriendsList{"binding StartFriendsList", 0, 32, "StartFriendsList"};

// --- Online bindings -----------------------------------------------------------------
inline constexpr String kBindResetOnlineTasks{"binding ResetOnlineTasks", 0, 32, "ResetOnlineTasks"};
inline constexpr String kBindIsSessionBusy{"binding IsSessionBusy", 0, 32, "IsSessionBusy"};
inline constexpr String kBindSessionRequest{"binding SessionRequest", 0, 32, "SessionRequest"};
inline constexpr String kBindEndSessionWriteScores{"binding EndSessionWriteScores", 0, 32, "EndSessionWriteScores"};
inline constexpr String kBindReadScores{"binding ReadScores", 0, 32, "ReadScores"};
// The online section has two separate busy queries: this one for reading scores, and IsSessionBusy
// for the session. An answer from one says nothing about the other.
inline constexpr String kBindIsScoreReadBusy{"binding IsScoreReadBusy", 0, 32, "IsScoreReadBusy"};
inline constexpr String kBindSessionQueueOps{"binding SessionQueueOps", 0, 32, "SessionQueueOps"};
inline constexpr String kBindSessionStart{"binding SessionStart", 0, 32, "SessionStart"};

namespace detail {
// Holds the entries by pointer to their common base, since the list mixes addresses, texts, words
// and floats. The pointers stay valid for the whole program, as the entries are inline constants
// at namespace scope. A new entry must be added here by hand: without that it still compiles and
// can be used by name, but it is absent from kScriptValues. The names the sixth constant table
// shares with the first appear once, under the first. The two region bases are plain numbers and
// not entries, so they are not listed.
inline constexpr const Value* kScriptFixed[] = {
    &kLuaLoadFile, &kLuaGcInfo, &kLuaType, &kLuaToLString, &kLuaPushString, &kLuaGetField, &kLuaSetTop,
    &kLuaLoadBuffer, &kLuaDoFile, &kRunScriptFileEntry, &kScriptReadPosition, &kScriptReadPositionInitial,
    &kScriptSelectedInitial, &kScriptArchiveSection, &kFirstScriptName, &kScriptHolderName, &kChunkNameFormat,
    &kScriptErrorFunction, &kStringKeyTableName, &kElementModuleName, &kGameModuleName, &kScreenModuleName,
    &kUiModuleName, &kSystemModuleName, &kOnlineModuleName,
    &kRegisterScriptConstantTablesEntry, &kRegisterScriptConstantsEntry, &kRunStartupScriptsEntry,
    &kPresentParameters, &kUiResourceBundleGlobal, &kFontFileName, &kTextLinesFileName, &kStartupScriptName,
    &kStartFunctionName, &kConstantRootTable, &kConsoleInfoTable, &kConstTable1, &kConst1a, &kConst1b,
    &kConst1c, &kConst1d, &kConstTable2, &kConst2a, &kConst2b, &kConst2c, &kConst2d, &kConst2e, &kConstTable3,
    &kConst3a, &kConst3b, &kConst3c, &kConst3d, &kConst3e, &kConst3f, &kConst3g, &kConst3h, &kConst3i,
    &kConst3j, &kConstTable4, &kConst4a, &kConst4b, &kConst4c, &kConst4d, &kConst4e, &kConstTable5, &kConst5a,
    &kConst5b, &kConst5c, &kConstTable6, &kConst6b, &kConstTable7, &kConst7a, &kConst7b, &kConst7c,
    &kConstTable8, &kConst8a, &kConst8b, &kConstTable9, &kConst9a, &kConst9b, &kConst9c, &kConst9d, &kConst9e,
    &kCreateUiRenderResourcesEntry, &kLoadUiResourceBundleEntry, &kLoadFontFileEntry, &kScreenManagerInitEntry,
    &kPublishUiEnumsEntry, &kPublishUiEnumsBEntry, &kPublishUiEnumsCEntry, &kLoadStyleTableEntry,
    &kLoadTextLinesFileEntry, &kFindElementByIdEntry, &kAddElementToRootEntry, &kConfigureElementFromTableEntry,
    &kReadElementParamsFromTableEntry, &kReadElementStyleFromTableEntry, &kParseColourWrapperEntry,
    &kDrawTextVariantAEntry, &kDrawTextVariantBEntry, &kDrawTextVariantCEntry, &kLookupTextEntry,
    &kFontPrepareTextEntry, &kElementChildResetEntry, &kSweepTextSelectSweepEntry, &kElementChildFillEntry,
    &kElementChildIsDoneEntry, &kScreenManagerSetScreenNowEntry, &kRequestScreenChangeEntry,
    &kUiRootSetPendingScriptEntry, &kUiRootRunPendingScriptEntry, &kUiRootSetPendingScreenEntry,
    &kTextRecordAtEntry, &kClearUiSpritesEntry, &kElementTypeKey, &kElementFallbackNumber,
    &kElementDefaultFloat, &kElementTextScale, &kElementTextIdFormat, &kElementStringFormat,
    &kBindCreateElement, &kBindSetElementText, &kBindSetElementVector3, &kBindSetElementVector2,
    &kBindDrawPooledText, &kBindDrawTextById, &kBindDrawString, &kBindReadElementParams, &kBindGetElementState,
    &kBindSetElementState, &kBindSetElementStateFlag, &kBindGetElementFlag, &kBindSetElementFlag,
    &kBindSetElementVisible, &kBindReadElementStyle, &kBindElementCallA, &kBindElementCallB, &kBindElementCallC,
    &kBindElementTest, &kBindSetElementColour, &kBindSetScreenNow, &kBindChangeScreen,
    &kBindSetScreenManagerValue, &kBindSetUiRootValue, &kBindLoadScreenScript, &kBindSetPendingScreen,
    &kBindGetScreenName, &kBindRunFile, &kBindGetUiQuadFlag, &kBindGetTextRecord, &kBindClearUiSprites,
    &kBindStartGameMode, &kBindStartPlay, &kBindQuitPlay, &kBindPlayStateCommand, &kBindMusicCue, &kBindPlayMenuSound, &kBindPlayProfileSound, &kBindPlaySound, &kBindGetPlayRecordTable, &kBindResetPlayRecordSettings, &kBindClearPlayRecord, &kBindSetPlayRecordTable, &kBindGetCurrentSongWord, &kBindGetLeaderboardView, &kBindGetSongLeaderboardView, &kBindShowMarketplace, &kBindLaunchTitleImage, &kBindGetElementNumber, &kBindShowAchievements, &kBindGetPlayerFlags, &kBindGetPlayerTable, &kBindGetOptionFlagA, &kBindGetOptionFlagB, &kBindGameObjectCall, &kBindLayeredLoopsStart, &kBindLayeredLoopsStop, &kBindLayeredLoopsSelect, &kBindGetOptionFlagC, &kBindSetOptionFlag, &kBindStartContentScan, &kBindPollWorkerThread, &kBindGetSongInfo, &kBindClearPlayFader, &kBindAwardAchievements, &kBindUpdateSongUnlocks, &kBindGetSongCounts, &kBindGetSongList, &kBindShowGamerCard, &kBindShowDeviceSelector, &kBindShowSignin, &kBindStartProfileLoad, &kBindStartProfileSave, &kBindGetProfileFlagA, &kBindGetProfileFlagB, &kBindProfileCommand, &kBindSetProfileValue, &kBindSetProfileWord, &kBindGetProfileWord, &kBindSetOnlineFlagA, &kBindSetOnlineFlagB, &kBindGetNotifyFlag, &kBindAbortFriendsList, &kBindIsPlayerSignedIn, &kBindIsPlayerOnline, &kBindPlayerCheckA, &kBindPlayerCheckB, &kBindUpdateOnlineRecord, &kBindPlayerCheckC, &kBindStartFriendsList, &kBindResetOnlineTasks, &kBindIsSessionBusy, &kBindSessionRequest, &kBindEndSessionWriteScores, &kBindReadScores, &kBindIsScoreReadBusy, &kBindSessionQueueOps, &kBindSessionStart,
};
// Divides the bytes of the whole array by those of one pointer: with 8-byte pointers a list of
// three would give 24 / 8 = 3. The count follows the list by itself when an entry is added, and
// the trailing comma adds nothing. It has to be taken from the array itself, because a pointer to
// it would give 1.
constexpr size_t kScriptValueCount = sizeof(kScriptFixed) / sizeof(kScriptFixed[0]);
// Copies the list into a std::array, since a built-in array can be neither returned nor used to
// initialise another. The result carries its length in its type. The scene state's header gets the
// same kind of result from std::to_array.
constexpr std::array<const Value*, kScriptValueCount> MakeScriptValues() {
  // The braces set each slot to null first. A constexpr function could not leave the array
  // uninitialised before C++20, and the loop below then replaces all of the nulls.
  std::array<const Value*, kScriptValueCount> all{};
  size_t n = 0;
  // The first pass stores the pointer to kLuaLoadFile in slot 0 and moves n to 1, the next stores
  // kLuaGcInfo in slot 1, and so on, which keeps the list's order. Both arrays have
  // kScriptValueCount elements, so n ends at that count with no null left over. Should the sizes
  // ever differ so that a write went past the end, the evaluation at compile time would fail and
  // the build would stop.
  for (const Value* v : kScriptFixed) all[n++] = v;
  return all;
}
}  // namespace detail
// Being constexpr, this forces the copy to happen at compile time, so the array is complete before
// any dynamic initialiser runs and can be read from one. Being inline, it is one object shared by
// all sources that include the header. It must stay below MakeScriptValues, which has to be
// defined before it can be evaluated here.
inline constexpr auto kScriptValues = detail::MakeScriptValues();

}  // namespace zt::guest::image

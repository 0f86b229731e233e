/*
 * Ties each value or place in the guest's memory to a role text, an address and, by kind, a byte
 * size or a default value, with 0 where no address is given. String and Float entries carry
 * default contents, while Address entries mark functions and globals. Pointers to them are
 * gathered in kCoreDataFixed, and MakeCoreDataValues joins these with the generated sound bank
 * names into kCoreDataValues, the one table the registry needs. Everything is built at compile
 * time, so no start-up order matters. String, Float, Address, Value, kChosenBase and kUnitFloat
 * must be declared before this header is included, since it does not include their header itself.
 */
#pragma once
// The registry's entries for the game core's data: the ini reader, the file
// helpers, the song catalogue and its files, the content package scan, the
// progress records and the start-up resources, and the entry points of the
// renderer, sound and interface that these reach by address. Included by
// image_data.h; the rules there hold (values by role, the game's known
// addresses where there are some, chosen addresses in the chosen region).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace zt::guest::image {

// --- Ini reader ---------------------------------------------------------------
// The character sets: line ends (2), blanks (2), key terminators (3), value
// terminators (4), and the section name's opening and closing marks.
inline constexpr String kIniLineEndSet{"ini line-end characters", 0x8200083C, 4, "\r\n"};
inline constexpr String kIniSectionOpenMark{"ini section opening mark", 0x82000810, 4, "["};
// Its 4 bytes end exactly where the line-end set begins (0x82000838 + 4 = 0x8200083C), so neither
// text can grow past its slot.
inline constexpr String kIniSectionCloseMark{"ini section closing mark", 0x82000838, 4, "]"};
inline constexpr String kIniBlankSet{"ini blank characters", 0, 4, " \t"};
// Blanks count as terminators along with the equals sign, so both "Id=3" and "Id =3" end the key
// after "Id". The three characters and their terminator fill all 4 bytes.
inline constexpr String kIniKeyEndSet{"ini key terminators", 0, 4, " \t="};
// Because blanks are in the set, a value ends at its first space or tab and not just at the line
// end: "Id=3 4" yields "3". Text values in these files therefore cannot contain spaces.
inline constexpr String kIniValueEndSet{"ini value terminators", 0, 8, " \t\r\n"};
inline constexpr String kIniDuplicateSectionText{"ini duplicate section text", 0, 64,
                                                 "ini: section [%s] appears twice\n"};

// --- File helpers -------------------------------------------------------------
inline constexpr String kColourTableDataFile{"colour table data file", 0, 40, "game:\\Content\\BurstColours.raw"};
inline constexpr String kFatalTextureHolderFirst{"fatal text: texture holder first", 0, 64,
                                                 "cannot load the first holder texture"};
inline constexpr String kFatalTextureHolderSecond{"fatal text: texture holder second", 0, 64,
                                                  "cannot load the second holder texture"};

// --- Song catalogue -------------------------------------------------------------
// K: the default of the icon sizes, icon coordinates and three shape floats;
// D: the default of the other four shape floats.
inline constexpr Float kCatalogueDefaultK{"catalogue default K", 0, 0.0f};
// Kept apart from K so that the two groups of shape floats can differ. A change to K moves the
// icon sizes and coordinates too, while a change here touches just the four floats that use D.
inline constexpr Float kCatalogueDefaultD{"catalogue default D", 0, 1.0f};
// Takes four arguments in this order: a number, a narrow string, a wide string (%ls) and a narrow
// string. Swapping a wide and a narrow argument would print garbage or read past the text's end.
inline constexpr String kDbgRemovePack{"debug text: pack removed", 0, 64, "RemoveCataloguePack: pack %d on %s, %ls, %s\n"};
// Words for a pack's rootKind (2 or another) and a device's type (1 or another).
inline constexpr String kRootKind2Word{"root kind 2 word", 0, 16, "memory unit"};
inline constexpr String kRootKindOtherWord{"root kind other word", 0, 16, "hard drive"};
// The two tests run in opposite directions: the special value 2 of rootKind means the memory unit,
// but the special value 1 of a device type means the hard drive. The words of one pair cannot
// stand in for the other pair by position.
inline constexpr String kDeviceType1Word{"device type 1 word", 0, 16, "hard drive"};
inline constexpr String kDeviceTypeOtherWord{"device type other word", 0, 16, "memory unit"};

// --- Catalogue file ---------------------------------------------------------------
inline constexpr String kCatalogueIdKey{"catalogue id key", 0, 8, "Id"};
// The six keys run through the three levels for solo and then for duo, so the index is level + 3
// for duo: duo medium is 1 + 3 = 4. The track keys below keep the same order, and reordering one
// set would attach leaderboards to the wrong mode or level.
inline constexpr String kPackLeaderboardKey0{"pack leaderboard key 0", 0, 32, "LeaderboardPackSoloEasy"};
inline constexpr String kPackLeaderboardKey1{"pack leaderboard key 1", 0, 32, "LeaderboardPackSoloMedium"};
inline constexpr String kPackLeaderboardKey2{"pack leaderboard key 2", 0, 32, "LeaderboardPackSoloHard"};
inline constexpr String kPackLeaderboardKey3{"pack leaderboard key 3", 0, 32, "LeaderboardPackDuoEasy"};
inline constexpr String kPackLeaderboardKey4{"pack leaderboard key 4", 0, 32, "LeaderboardPackDuoMedium"};
inline constexpr String kPackLeaderboardKey5{"pack leaderboard key 5", 0, 32, "LeaderboardPackDuoHard"};
// Same order as the pack keys, without "Pack" in the name. The two sets stay distinct texts, so a
// pack section and a track section are read with their own keys.
inline constexpr String kTrackLeaderboardKey0{"track leaderboard key 0", 0, 32, "LeaderboardSoloEasy"};
inline constexpr String kTrackLeaderboardKey1{"track leaderboard key 1", 0, 32, "LeaderboardSoloMedium"};
inline constexpr String kTrackLeaderboardKey2{"track leaderboard key 2", 0, 32, "LeaderboardSoloHard"};
inline constexpr String kTrackLeaderboardKey3{"track leaderboard key 3", 0, 32, "LeaderboardDuoEasy"};
inline constexpr String kTrackLeaderboardKey4{"track leaderboard key 4", 0, 32, "LeaderboardDuoMedium"};
inline constexpr String kTrackLeaderboardKey5{"track leaderboard key 5", 0, 32, "LeaderboardDuoHard"};
inline constexpr String kModelSecondFileKey{"model second shape file key", 0, 16, "Filename2"};
inline constexpr String kModelAlwaysAvailableKey{"model always-available key", 0, 24, "AlwaysAvailable"};
// The index gives the parameter's position, and the sway axes stand in the order Z, X, Y. Sorting
// them as X, Y, Z would move each sway value into another parameter.
inline constexpr String kModelParameterKey0{"model parameter key 0", 0, 16, "BurstRate"};
inline constexpr String kModelParameterKey1{"model parameter key 1", 0, 16, "BurstScale"};
inline constexpr String kModelParameterKey2{"model parameter key 2", 0, 16, "SwayZ"};
inline constexpr String kModelParameterKey3{"model parameter key 3", 0, 16, "SwayX"};
inline constexpr String kModelParameterKey4{"model parameter key 4", 0, 16, "SwayY"};
// Ends in a backslash so that a file name can be appended directly. The pack root path format
// further down ends the same way, which lets both kinds of root be used alike.
inline constexpr String kBaseContentRoot{"base game content root", 0, 32, "game:\\Content\\"};
// CurrentSongAssign: the chart suffix per level, then the three other files.
inline constexpr String kChartSuffixEasy{"chart suffix level 0", 0x8200138C, 12, "_easy.lvl"};
// Its 11 characters and the terminator fill the slot exactly, so this suffix cannot grow by even
// one character.
inline constexpr String kChartSuffixMedium{"chart suffix level 1", 0x82001350, 12, "_medium.lvl"};
// The six suffix slots lie end to end in the guest: hard at 0x82001344, + 12 gives medium at
// 0x82001350, + 12 gives file suffix 2 at 0x8200135C, then suffix 3, suffix 1 and easy. Enlarging
// any of the first five would overwrite the start of the next.
inline constexpr String kChartSuffixHard{"chart suffix level 2", 0x82001344, 12, "_hard.lvl"};
// Numbered by role, not by address: suffix 1 lies after suffixes 2 and 3 in memory. Each of the
// three has 14 characters, which with the terminator leaves one spare byte of the 16.
inline constexpr String kSongFileSuffix1{"song file suffix 1", 0x8200137C, 16, "_SplCamera.spl"};
inline constexpr String kSongFileSuffix2{"song file suffix 2", 0x8200135C, 16, "_SplTarget.spl"};
inline constexpr String kSongFileSuffix3{"song file suffix 3", 0x8200136C, 16, "_SplLaunch.spl"};
inline constexpr String kDbgCatalogueRead{"debug text: catalogue read", 0, 64, "ParseCatalogueFile: %s\n"};
inline constexpr String kDbgCatalogueNotRead{"debug text: catalogue not read", 0, 64, "ParseCatalogueFile: %s is malformed\n"};
inline constexpr String kDbgCatalogueNoPack{"debug text: catalogue without pack", 0, 64, "ParseCatalogueFile: no pack in %s\n"};
// Takes the pack number first and the file name second. This and the next text separate a pack
// whose section was refused from one whose files could not be loaded.
inline constexpr String kDbgCatalogueSectionFailed{"debug text: catalogue section failed", 0, 64,
                                                   "ParseCatalogueFile: pack %d of %s: section refused\n"};
inline constexpr String kDbgCatalogueFilesFailed{"debug text: catalogue files failed", 0, 64,
                                                 "ParseCatalogueFile: pack %d of %s: files not loaded\n"};
inline constexpr String kDbgCataloguePackRead{"debug text: catalogue pack read", 0, 64, "ParseCatalogueFile: pack %d read\n"};
inline constexpr String kDbgPackKeyMissing{"debug text: pack key missing", 0, 64, "ParseCataloguePack: key %s missing\n"};
inline constexpr String kDbgTrackRead{"debug text: track read", 0, 64, "ParseCatalogueTrack: %s\n"};
inline constexpr String kDbgModelRead{"debug text: model read", 0, 64, "ParseCatalogueModel: %s\n"};
// Prints the track as a string, unlike the id messages below, which take a number; the argument
// must be a narrow string.
inline constexpr String kDbgHiddenTrackMissing{"debug text: hidden track missing", 0, 64,
                                               "ParseCatalogueModel: no track %s\n"};
inline constexpr String kDbgModelRefused{"debug text: model refused", 0, 64, "ParseCatalogueModel: %s refused\n"};
inline constexpr String kDbgPackIdTaken{"debug text: pack id taken", 0, 64, "CatalogueInsertPack: id %d taken\n"};
inline constexpr String kDbgTrackIdTaken{"debug text: track id taken", 0, 64, "CatalogueInsertTrack: id %d taken\n"};
inline constexpr String kDbgModelIdTaken{"debug text: model id taken", 0, 64, "CatalogueInsertModel: id %d taken\n"};
// The range is written into the text, so it has to change together with the check that reports it.
// 0..5 allows six packs; the track text below allows 35 ids (0..34), and the difficulty text three
// levels.
inline constexpr String kDbgPackIdOutOfRange{"debug text: pack id out of range", 0, 64,
                                             "ParseCataloguePack: pack id %d outside 0..5\n"};
inline constexpr String kDbgTrackIdOutOfRange{"debug text: track id out of range", 0, 64,
                                              "ParseCatalogueTrack: track id %d outside 0..34\n"};
inline constexpr String kDbgModelDifficultyOutOfRange{"debug text: model difficulty out of range", 0, 64,
                                                      "ParseCatalogueModel: difficulty %d outside 0..2\n"};
inline constexpr String kFatalModelFiles{"fatal text: model files", 0, 64, "cannot read a firework model file"};
inline constexpr String kFatalIconSheet{"fatal text: icon sheet", 0, 64, "cannot load an unlock icon sheet"};

// --- Content package scan ----------------------------------------------------------
inline constexpr String kScanRootName{"content scan root name", 0, 16, "dlcscan"};
// Must stay the scan root's name followed by a colon and a backslash. If just one of the two is
// renamed, paths built from this one no longer reach the mounted package.
inline constexpr String kScanRootPath{"content scan root path", 0, 16, "dlcscan:\\"};
// The number makes each pack's root distinct, so several packs can be open at once: pack 3 gives
// "dlc3". The 8 bytes hold the format itself; a buffer for the result must have room for all the
// digits.
inline constexpr String kPackRootNameFormat{"pack root name format", 0, 8, "dlc%d"};
// Has to match the name format apart from the colon and backslash: pack 3 gives "dlc3:\". The 7
// characters and the terminator fill the 8 bytes.
inline constexpr String kPackRootPathFormat{"pack root path format", 0, 8, "dlc%d:\\"};
inline constexpr String kDbgScanNoEnumerator{"debug text: scan without enumerator", 0, 64,
                                             "ScanContentPackages: no enumerator (%u)\n"};
inline constexpr String kDbgScanNoPackages{"debug text: scan without packages", 0, 64, "ScanContentPackages: no packages\n"};
inline constexpr String kDbgScanEnumerateFailed{"debug text: scan enumerate failed", 0, 64,
                                                "ScanContentPackages: enumerate failed (%u)\n"};
// The last two arguments are wide strings and the first is a narrow one, with the package number
// between them.
inline constexpr String kDbgScanPackage{"debug text: scan package", 0, 80, "ScanContentPackages: %s package %d: %ls on %ls\n"};
inline constexpr String kDbgScanOpenFailed{"debug text: scan open failed", 0, 64,
                                           "ScanContentPackages: package %d not opened\n"};
inline constexpr String kDbgScanClosed{"debug text: scan package closed", 0, 64, "ScanContentPackages: package %d closed\n"};
inline constexpr String kDbgScanRootTooLong{"debug text: pack root too long", 0, 64,
                                            "ScanContentPackages: pack %d has no root name that fits\n"};
inline constexpr String kDbgMountPack{"debug text: mount pack", 0, 64, "MountPackContent: %s %s %ls %s\n"};
inline constexpr String kDbgMountFailed{"debug text: mount failed", 0, 64, "MountPackContent: %s not opened\n"};
inline constexpr String kDbgCloseFailed{"debug text: close failed", 0, 64, "CloseContentPackage: %s %ls %s not closed\n"};

// --- Progress records --------------------------------------------------------------
// The default of both volumes and their floor after a load; also the quad's
// constant z.
inline constexpr Float kProgressVolumeConstant{"progress volume constant", 0, 0.0f};
inline constexpr String kDbgProgressRead{"debug text: progress read", 0, 64, "ReadProgressRecord: player %d\n"};
// Takes the query's result first and the byte count second. Both are %u, so swapped arguments
// would go unnoticed and mislead whoever reads the log.
inline constexpr String kDbgProgressSizeQuery{"debug text: progress size query", 0, 64,
                                              "ReadProgressRecord: size query gave %u (%u bytes)\n"};
inline constexpr String kDbgProgressNoBuffer{"debug text: progress no buffer", 0, 64, "ReadProgressRecord: no %u bytes\n"};
// Covers a read request that was not accepted as pending; the next text covers one that ended with
// an error. Keeping them apart shows at which stage a load stopped.
inline constexpr String kDbgProgressNotPending{"debug text: progress read not pending", 0, 64,
                                               "ReadProgressRecord: read gave %u\n"};
inline constexpr String kDbgProgressReadError{"debug text: progress read error", 0, 64,
                                              "ReadProgressRecord: read failed (%u)\n"};
inline constexpr String kDbgProgressEmpty{"debug text: progress nothing stored", 0, 64, "ReadProgressRecord: nothing stored\n"};
// Prints the size that was found, so a block of another layout can be told from an empty store,
// which has its own text above.
inline constexpr String kDbgProgressWrongSize{"debug text: progress wrong size", 0, 64,
                                              "ReadProgressRecord: stored block of %u bytes\n"};
inline constexpr String kDbgProgressLoaded{"debug text: progress loaded", 0, 64, "ReadProgressRecord: player %d loaded\n"};
inline constexpr String kDbgProgressWrite{"debug text: progress write", 0, 64, "WriteProgressRecord: player %d\n"};
inline constexpr String kDbgProgressWriteNotPending{"debug text: progress write not pending", 0, 64,
                                                    "WriteProgressRecord: write gave %u\n"};
inline constexpr String kDbgProgressWritten{"debug text: progress written", 0, 64, "WriteProgressRecord: written\n"};
inline constexpr String kDbgProgressWriteError{"debug text: progress write error", 0, 64,
                                               "WriteProgressRecord: write failed (%u)\n"};
inline constexpr String kDbgProgressLoadJob{"debug text: progress load job", 0, 64, "ProgressLoadThread: player %d gave %u\n"};
inline constexpr String kDbgProgressSaveJob{"debug text: progress save job", 0, 64, "ProgressSaveThread: player %d gave %u\n"};
// %lld needs a 64-bit score; passing a 32-bit one would make the formatter read the wrong argument
// data.
inline constexpr String kDbgSumPackScores{"debug text: pack score sum", 0, 64, "SumPackScores: track %d adds %lld\n"};

// --- Start-up resources ----------------------------------------------------------------
inline constexpr String kGameTextureFile0{"game texture file 0", 0, 48, "game:\\Media\\Textures\\scene0.dds"};
inline constexpr String kGameTextureFile1{"game texture file 1", 0, 48, "game:\\Media\\Textures\\scene1.dds"};
inline constexpr String kGameTextureFile2{"game texture file 2", 0, 48, "game:\\Media\\Textures\\overlay.dds"};
inline constexpr String kFatalGameTexture0{"fatal text: game texture 0", 0, 64, "cannot load the first scene texture"};
inline constexpr String kFatalGameTexture1{"fatal text: game texture 1", 0, 64, "cannot load the second scene texture"};
inline constexpr String kFatalGameTexture2{"fatal text: game texture 2", 0, 64, "cannot load the overlay texture"};
inline constexpr String kFatalQuadBuffer{"fatal text: quad buffer", 0, 64, "cannot create the quad vertex buffer"};
// The quad's corners: x and z from {a, c}, y = b; texture coordinates from {z, b}.
inline constexpr Float kQuadConstantA{"quad constant a", 0, -1.0f};
// Same value as c but a separate entry, because b sets the height and the upper texture coordinate
// while c sets the far edge in x and z. With these defaults the quad spans -1..1 in x and z at y =
// 1, and its texture coordinates run from 0 to 1.
inline constexpr Float kQuadConstantB{"quad constant b", 0, 1.0f};
inline constexpr Float kQuadConstantC{"quad constant c", 0, 1.0f};
// The seven shader files, in loading order, with a fatal text each.
inline constexpr String kShaderFileVertexA{"shader file vertex A", 0, 48, "game:\\Media\\Shaders\\quad.vsu"};
inline constexpr String kShaderFilePixelA{"shader file pixel A", 0, 48, "game:\\Media\\Shaders\\quad.psu"};
inline constexpr String kShaderFileVertexB{"shader file vertex B", 0, 48, "game:\\Media\\Shaders\\points.vsu"};
inline constexpr String kShaderFilePixelB1{"shader file pixel B1", 0, 48, "game:\\Media\\Shaders\\points.psu"};
// The B group has one vertex shader and two pixel shaders, which is why seven files make three
// groups. The fatal texts below follow the same order, so file and message can be paired by
// position.
inline constexpr String kShaderFilePixelB2{"shader file pixel B2", 0, 48, "game:\\Media\\Shaders\\glow.psu"};
inline constexpr String kShaderFileVertexC{"shader file vertex C", 0, 48, "game:\\Media\\Shaders\\trail.vsu"};
inline constexpr String kShaderFilePixelC{"shader file pixel C", 0, 48, "game:\\Media\\Shaders\\trail.psu"};
inline constexpr String kFatalShaderVertexA{"fatal text: shader vertex A", 0, 64, "cannot load the quad vertex shader"};
inline constexpr String kFatalShaderPixelA{"fatal text: shader pixel A", 0, 64, "cannot load the quad pixel shader"};
inline constexpr String kFatalShaderVertexB{"fatal text: shader vertex B", 0, 64, "cannot load the point vertex shader"};
inline constexpr String kFatalShaderPixelB1{"fatal text: shader pixel B1", 0, 64, "cannot load the point pixel shader"};
inline constexpr String kFatalShaderPixelB2{"fatal text: shader pixel B2", 0, 64, "cannot load the glow pixel shader"};
inline constexpr String kFatalShaderVertexC{"fatal text: shader vertex C", 0, 64, "cannot load the trail vertex shader"};
inline constexpr String kFatalShaderPixelC{"fatal text: shader pixel C", 0, 64, "cannot load the trail pixel shader"};
// The volume the music stream's reset stores.
inline constexpr const Float& kMusicStreamResetVolume = kUnitFloat;  // 0x820006D8

// The table of the 85 sound bank names, in sound-table order.
inline constexpr uint32_t kSoundBankCount = 85;
namespace detail {
// "sound bank name NN" and "bankNN.wav" for NN = 00 .. 84; the layered
// loops' ten banks (66 .. 75) are "bankNN.xma".
inline constexpr uint32_t kFirstXmaBank = 66, kXmaBankCount = 10;
// Owns the characters that the bank entries view. A role needs 16 characters of prefix, 2 digits
// and a terminator, hence 19; a file name needs 4 + 2 + 4 and a terminator, hence 11.
struct BankNameTexts {
  char roles[kSoundBankCount][19];
  char names[kSoundBankCount][11];
};
// Writes the texts character by character so that the whole table can be a compile-time constant,
// with no string formatting at run time.
constexpr BankNameTexts MakeBankNameTexts() {
  // The zero fill supplies the terminators, since the loops below write just 18 and 10 characters
  // per row. It also leaves nothing uninitialised, which constant evaluation requires.
  BankNameTexts t{};
  constexpr char kRole[] = "sound bank name ";
  constexpr char kName[] = "bank";
  for (uint32_t i = 0; i < kSoundBankCount; ++i) {
    for (uint32_t c = 0; c < 16; ++c) t.roles[i][c] = kRole[c];
    // Two digits with a leading zero keep all names the same length: 7 gives '0' and '7'. This
    // holds up to 99; from 100 on, i / 10 would no longer be a single digit.
    t.roles[i][16] = char('0' + i / 10);
    t.roles[i][17] = char('0' + i % 10);
    for (uint32_t c = 0; c < 4; ++c) t.names[i][c] = kName[c];
    t.names[i][4] = char('0' + i / 10);
    t.names[i][5] = char('0' + i % 10);
    // Half-open range: 66 + 10 = 76 is excluded, so bank 75 becomes "bank75.xma" and bank 76 is
    // "bank76.wav" again.
    const bool xma = i >= kFirstXmaBank && i < kFirstXmaBank + kXmaBankCount;
    const char* extension = xma ? ".xma" : ".wav";
    // Both extensions have four characters, so one loop and one fixed view length serve both. An
    // extension of another length would need changes here, in the row size and in MakeBankNames.
    for (uint32_t c = 0; c < 4; ++c) t.names[i][6 + c] = extension[c];
  }
  return t;
}
// Has to be a named object with static storage, because the views made below point into it. Views
// into a temporary table would dangle.
inline constexpr BankNameTexts kBankNameTexts = MakeBankNameTexts();
// Expands the index sequence into one String per bank, so each entry is initialised directly with
// its final texts and the array is never filled by assignment.
template <size_t... I>
constexpr std::array<String, kSoundBankCount> MakeBankNames(std::index_sequence<I...>) {
  // The explicit lengths 18 and 10 leave the terminators out of the views. Address 0 marks no
  // known place, and 32 bytes are reserved for each 10-character name.
  return {String{std::string_view(kBankNameTexts.roles[I], 18), 0, 32,
                 std::string_view(kBankNameTexts.names[I], 10)}...};
}
}  // namespace detail
// The index is the bank's position in the sound table, so inserting or removing a bank shifts
// every later name. MakeCoreDataValues takes the addresses of these elements, so the array must be
// a lasting object too.
inline constexpr std::array<String, kSoundBankCount> kSoundBankNames =
    detail::MakeBankNames(std::make_index_sequence<kSoundBankCount>{});

// --- Console places ---------------------------------------------------------------------
// Globals at a known address of the game (the catalogue, the colour table and
// the string pool stand with the core's entries).
inline constexpr Address kProfileJobs{"ProfileJobs", 0x821BEA38, 12};
// Two blocks of 3432 bytes each, 6864 in all: the second starts at 0x821BEA48 + 0xD68 =
// 0x821BF7B0. A change of the record's size has to be carried over here, or the reserved range no
// longer covers both.
inline constexpr Address kProgressRecords{"ProgressRecords", 0x821BEA48, 2 * 3432};
// Functions at a known address of the game: the interface's string loading.
inline constexpr Address kLoadStringsFileEntry{"LoadStringsFile", 0x8209BC38, 4};
// The size of 4 covers just the entry word and not the function's body, as with the other function
// entries here.
inline constexpr Address kLoadStringsFileForCatalogueEntry{"LoadStringsFileForCatalogue", 0x8209BD20, 4};
inline constexpr Address kStringPoolClearEntry{"StringPoolClear", 0x8209BBE8, 4};

// Chosen: functions from kChosenBase + 0xA000, globals from + 0x30000.
inline constexpr uint32_t kDataFunctions = kChosenBase + 0xA000;
// Functions and globals are both placed relative to kChosenBase, so moving the base shifts them
// together. New entries must stay clear of the offsets already taken in their own group.
inline constexpr uint32_t kDataGlobals = kChosenBase + 0x30000;

// Job entries of the job thread.
inline constexpr Address kRescanContentThreadEntry{"RescanContentThread", kDataFunctions + 0x00, 4};
// Entries stand 4 bytes apart, one word each. The groups start at +0x00, +0x40 and +0x80, so the
// job and renderer groups have room for 16 entries each before they run into the next.
inline constexpr Address kProgressLoadThreadEntry{"ProgressLoadThread", kDataFunctions + 0x04, 4};
inline constexpr Address kProgressSaveThreadEntry{"ProgressSaveThread", kDataFunctions + 0x08, 4};
// Renderer entry points of the start-up resources.
inline constexpr Address kGetOrCreateVertexDeclarationEntry{"GetOrCreateVertexDeclaration", kDataFunctions + 0x40, 4};
inline constexpr Address kLoadVertexShaderFileEntry{"LoadVertexShaderFile", kDataFunctions + 0x44, 4};
inline constexpr Address kLoadPixelShaderFileEntry{"LoadPixelShaderFile", kDataFunctions + 0x48, 4};
inline constexpr Address kInitGameEffectsEntry{"InitGameEffects", kDataFunctions + 0x4C, 4};
// Sound entry points.
inline constexpr Address kAudioClientCreateOnceEntry{"AudioClientCreateOnce", kDataFunctions + 0x80, 4};
inline constexpr Address kGetSoundBankEntry{"GetSoundBank", kDataFunctions + 0x84, 4};
inline constexpr Address kCreateAudioEffectSlotsEntry{"CreateAudioEffectSlots", kDataFunctions + 0x88, 4};
inline constexpr Address kMusicStreamResetEntry{"MusicStreamReset", kDataFunctions + 0x8C, 4};
inline constexpr Address kParseSongInfoFileEntry{"ParseSongInfoFile", kDataFunctions + 0x90, 4};

// Globals without a known address of the game: chosen addresses.
inline constexpr Address kCatalogueLock{"catalogue lock", kDataGlobals + 0x00, 28};
// The lock before it takes 28 bytes (0x1C), so +0x20 is the next free multiple of 16. This entry
// ends at +0x2C.
inline constexpr Address kVertexDeclarationCache{"vertex declaration cache", kDataGlobals + 0x20, 12};
// Given as a literal address, unlike the two entries above, so it does not move with kChosenBase.
// Its 4 bytes end where the sound bank list begins.
inline constexpr Address kAudioClientGlobal{"audio client global", 0x821D4464, 4};
inline constexpr Address kSoundBankList{"sound bank list", 0x821D4468, 4};

// Every entry above, for the registry's list.
namespace detail {
// Kept by hand: an entry declared above but left out here still compiles, yet is absent from the
// registry's table. The bank names are added separately below, and kMusicStreamResetVolume is left
// out because it is a reference to an entry declared elsewhere, not an entry of its own.
inline constexpr const Value* kCoreDataFixed[] = {
    &kIniLineEndSet, &kIniSectionOpenMark, &kIniSectionCloseMark, &kIniBlankSet, &kIniKeyEndSet,
    &kIniValueEndSet, &kIniDuplicateSectionText, &kColourTableDataFile, &kFatalTextureHolderFirst,
    &kFatalTextureHolderSecond, &kCatalogueDefaultK, &kCatalogueDefaultD, &kDbgRemovePack, &kRootKind2Word,
    &kRootKindOtherWord, &kDeviceType1Word, &kDeviceTypeOtherWord, &kCatalogueIdKey, &kPackLeaderboardKey0,
    &kPackLeaderboardKey1, &kPackLeaderboardKey2, &kPackLeaderboardKey3, &kPackLeaderboardKey4,
    &kPackLeaderboardKey5, &kTrackLeaderboardKey0, &kTrackLeaderboardKey1, &kTrackLeaderboardKey2,
    &kTrackLeaderboardKey3, &kTrackLeaderboardKey4, &kTrackLeaderboardKey5, &kModelSecondFileKey,
    &kModelAlwaysAvailableKey, &kModelParameterKey0, &kModelParameterKey1, &kModelParameterKey2,
    &kModelParameterKey3, &kModelParameterKey4, &kBaseContentRoot, &kChartSuffixEasy, &kChartSuffixMedium,
    &kChartSuffixHard, &kSongFileSuffix1, &kSongFileSuffix2, &kSongFileSuffix3, &kDbgCatalogueRead,
    &kDbgCatalogueNotRead, &kDbgCatalogueNoPack, &kDbgCatalogueSectionFailed, &kDbgCatalogueFilesFailed,
    &kDbgCataloguePackRead, &kDbgPackKeyMissing, &kDbgTrackRead, &kDbgModelRead, &kDbgHiddenTrackMissing,
    &kDbgModelRefused, &kDbgPackIdTaken, &kDbgTrackIdTaken, &kDbgModelIdTaken, &kDbgPackIdOutOfRange,
    &kDbgTrackIdOutOfRange, &kDbgModelDifficultyOutOfRange, &kFatalModelFiles, &kFatalIconSheet,
    &kScanRootName, &kScanRootPath, &kPackRootNameFormat, &kPackRootPathFormat, &kDbgScanNoEnumerator,
    &kDbgScanNoPackages, &kDbgScanEnumerateFailed, &kDbgScanPackage, &kDbgScanOpenFailed, &kDbgScanClosed,
    &kDbgScanRootTooLong, &kDbgMountPack, &kDbgMountFailed, &kDbgCloseFailed, &kProgressVolumeConstant,
    &kDbgProgressRead, &kDbgProgressSizeQuery, &kDbgProgressNoBuffer, &kDbgProgressNotPending,
    &kDbgProgressReadError, &kDbgProgressEmpty, &kDbgProgressWrongSize, &kDbgProgressLoaded,
    &kDbgProgressWrite, &kDbgProgressWriteNotPending, &kDbgProgressWritten, &kDbgProgressWriteError,
    &kDbgProgressLoadJob, &kDbgProgressSaveJob, &kDbgSumPackScores, &kGameTextureFile0, &kGameTextureFile1,
    &kGameTextureFile2, &kFatalGameTexture0, &kFatalGameTexture1, &kFatalGameTexture2, &kFatalQuadBuffer,
    &kQuadConstantA, &kQuadConstantB, &kQuadConstantC, &kShaderFileVertexA, &kShaderFilePixelA,
    &kShaderFileVertexB, &kShaderFilePixelB1, &kShaderFilePixelB2, &kShaderFileVertexC, &kShaderFilePixelC,
    &kFatalShaderVertexA, &kFatalShaderPixelA, &kFatalShaderVertexB, &kFatalShaderPixelB1,
    &kFatalShaderPixelB2, &kFatalShaderVertexC, &kFatalShaderPixelC,
    &kProfileJobs, &kProgressRecords, &kLoadStringsFileEntry, &kLoadStringsFileForCatalogueEntry, &kStringPoolClearEntry,
    &kRescanContentThreadEntry, &kProgressLoadThreadEntry, &kProgressSaveThreadEntry,
    &kGetOrCreateVertexDeclarationEntry, &kLoadVertexShaderFileEntry, &kLoadPixelShaderFileEntry,
    &kInitGameEffectsEntry, &kAudioClientCreateOnceEntry, &kGetSoundBankEntry, &kCreateAudioEffectSlotsEntry,
    &kMusicStreamResetEntry, &kParseSongInfoFileEntry, &kCatalogueLock, &kVertexDeclarationCache,
    &kAudioClientGlobal, &kSoundBankList,
};
// Derived from the array, so a pointer added to the list enlarges the result without any count to
// update.
constexpr size_t kCoreDataFixedCount = sizeof(kCoreDataFixed) / sizeof(kCoreDataFixed[0]);
// Joins both sources into one flat table: the fixed entries first, then the banks, so bank i
// stands at kCoreDataFixedCount + i.
constexpr std::array<const Value*, kCoreDataFixedCount + kSoundBankCount> MakeCoreDataValues() {
  // Starts as all null pointers; the two loops together cover the full length, so none of them
  // remains.
  std::array<const Value*, kCoreDataFixedCount + kSoundBankCount> all{};
  for (size_t i = 0; i < kCoreDataFixedCount; ++i) all[i] = kCoreDataFixed[i];
  // Points at the elements of the namespace-level array, which outlive this call; a local copy of
  // the names would leave dangling pointers.
  for (size_t i = 0; i < kSoundBankCount; ++i) all[kCoreDataFixedCount + i] = &kSoundBankNames[i];
  return all;
}
}  // namespace detail
// The deduced type carries the table's length, which lets code that walks the table follow changes
// in the list without edits.
inline constexpr auto kCoreDataValues = detail::MakeCoreDataValues();

}  // namespace zt::guest::image

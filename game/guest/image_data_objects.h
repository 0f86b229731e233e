#pragma once
// The registry's entries for the self-contained object module: its fixed
// texts and constants (chosen, without an address), and, in the module's
// own range of the chosen region, the console copies of the texts, its
// tables, its statics and its table functions. Included by image_data.h;
// the rules there hold. LayObjectModuleData (objects/module_data.h) lays
// the records from the values here.
#include <cstdint>
#include <string_view>

namespace zt::guest::image {

inline constexpr uint32_t kObjectsChosen = kChosenBase + 0x28000;

// --- Texts ---------------------------------------------------------------------
// Every message printed by the reporter (one text argument).
inline constexpr String kModuleLineFormat{"object module line format", 0, 16, "%s\n"};
// Applied once to every message (one text argument).
inline constexpr String kModuleWrapFormat{"object module wrap format", 0, 32, "object module: %s"};
// The report file, opened once per message in file mode.
inline constexpr String kModuleReportFileName{"object module report file", 0, 32, "object_module.log"};
inline constexpr String kModuleInvalidChannelText{"object module invalid channel", 0, 48,
                                                  "object module: report on an invalid channel"};
// Every failed check: the condition, the source file and the line.
inline constexpr String kModuleAssertionFormat{"object module assertion format", 0, 48, "check failed: %s (%s:%d)"};
// The listing text: the prefix written (through the prefix format) before
// every appended text.
inline constexpr String kModuleLinePrefix{"object module line prefix", 0, 16, ""};
inline constexpr String kModulePrefixFormat{"object module prefix format", 0, 16, "%s"};
// The number text: one digit step (an integer), then the sign character,
// the integer part and the nine digits.
inline constexpr String kModuleDigitFormat{"object module digit format", 0, 16, "%d"};
inline constexpr String kModuleNumberFormat{"object module number format", 0, 16, "%c%d.%s"};
// The rules' lines: (name, name index, answer) and (name, name index,
// element, answer).
inline constexpr String kModuleScalarLineFormat{"object module scalar line format", 0, 32, "%s (%d) = %d\n"};
inline constexpr String kModuleElementLineFormat{"object module element line format", 0, 32, "%s (%d) [%d] = %d\n"};
// The measure readers' lines: (name, id, number text) and (name, id,
// element, number text).
inline constexpr String kModulePlainMeasureFormat{"object module plain measure format", 0, 32, "%s (%d) = %s\n"};
inline constexpr String kModuleElementMeasureFormat{"object module element measure format", 0, 32,
                                                    "%s (%d) [%d] = %s\n"};

// The names of the rules and measures, by name index.
inline constexpr uint32_t kModuleRuleNameCount = 113;
inline constexpr uint32_t kModuleRuleNameSize = 16;
inline constexpr std::string_view kModuleRuleNameTexts[kModuleRuleNameCount] = {
    "state000", "state001", "state002", "state003", "state004", "state005", "state006", "state007", "state008",
    "state009", "state010", "state011", "state012", "state013", "state014", "state015", "state016", "state017",
    "state018", "state019", "state020", "state021", "state022", "state023", "state024", "state025", "state026",
    "state027", "state028", "state029", "state030", "state031", "state032", "state033", "state034", "state035",
    "state036", "state037", "state038", "state039", "state040", "state041", "state042", "state043", "state044",
    "state045", "state046", "state047", "state048", "state049", "state050", "state051", "state052", "state053",
    "state054", "state055", "state056", "state057", "state058", "state059", "state060", "state061", "state062",
    "state063", "state064", "state065", "state066", "state067", "state068", "state069", "state070", "state071",
    "state072", "state073", "state074", "state075", "state076", "state077", "state078", "state079", "state080",
    "state081", "state082", "state083", "state084", "state085", "state086", "state087", "state088", "state089",
    "state090", "state091", "state092", "state093", "state094", "state095", "state096", "state097", "state098",
    "state099", "state100", "state101", "state102", "state103", "state104", "state105", "state106", "state107",
    "state108", "state109", "state110", "state111", "state112"};

// --- Constants -------------------------------------------------------------------
// The number text: below the threshold a value takes the sign "-"; each
// digit step multiplies by the multiplier (ten gives decimal digits).
inline constexpr Float kModuleSignThreshold{"object module sign threshold", 0, 0.0f};
inline constexpr Float kModuleDigitMultiplier{"object module digit multiplier", 0, 10.0f};
// The measure readers' constants; zero is 0.0 (id 27's division guard
// rests on it).
inline constexpr Float kMeasureZero{"measure zero", 0, 0.0f};
inline constexpr Float kMeasureOne{"measure one", 0, 1.0f};
inline constexpr Float kMeasureBase{"measure base", 0, 1000.0f};
inline constexpr Float kMeasureOffset{"measure offset", 0, 0.5f};
inline constexpr Float kMeasureDefault{"measure default", 0, -1.0f};
// The nine constants of their own of the constant readers.
inline constexpr Float kMeasureConstant3{"measure constant 3", 0, 0.25f};
inline constexpr Float kMeasureConstant4{"measure constant 4", 0, 0.5f};
inline constexpr Float kMeasureConstant5{"measure constant 5", 0, 2.0f};
inline constexpr Float kMeasureConstant6{"measure constant 6", 0, 4.0f};
inline constexpr Float kMeasureConstant7{"measure constant 7", 0, 8.0f};
inline constexpr Float kMeasureConstant8{"measure constant 8", 0, 16.0f};
inline constexpr Float kMeasureConstant9{"measure constant 9", 0, 64.0f};
inline constexpr Float kMeasureConstant10{"measure constant 10", 0, 255.0f};
inline constexpr Float kMeasureConstant11{"measure constant 11", 0, 1024.0f};
// What the twelve constant readers store, in their order in the reader
// table.
inline constexpr const Float* kMeasureConstants[12] = {&kMeasureZero,      &kMeasureOne,        &kMeasureDefault,
                                                       &kMeasureConstant3, &kMeasureConstant4,  &kMeasureConstant5,
                                                       &kMeasureConstant6, &kMeasureConstant7,  &kMeasureConstant8,
                                                       &kMeasureConstant9, &kMeasureConstant10, &kMeasureConstant11};
// Measure 89's table: four rows of four words.
inline constexpr uint32_t kMeasureRowTableValues[16] = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24,
                                                        0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44};
// The reporter's channel modes at start (0 silent, 1 print, 2 file, other
// the fallback) and its sinks: none.
inline constexpr int32_t kModuleInitialChannelModes[15] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// --- Table functions ---------------------------------------------------------------
// The module's print callback (context, format, values...).
inline constexpr Address kModuleTextAppendEntry{"ModuleTextAppend", kObjectsChosen + 0x000, 4};
// The 43 rules and the 36 measure readers, one word each, in the order of
// the module's tables.
inline constexpr uint32_t kModuleRuleCount = 43;
inline constexpr uint32_t kModuleMeasureReaderCount = 36;
inline constexpr Address kModuleRuleEntries{"object module rule functions", kObjectsChosen + 0x010, 4 * 43};
inline constexpr Address kModuleMeasureReaderEntries{"object module measure reader functions", kObjectsChosen + 0x100,
                                                     4 * 36};

// --- Records ---------------------------------------------------------------------------
// The tables of rule functions and of measure readers: one function address
// a row.
inline constexpr Address kModuleRuleTable{"object module rule table", kObjectsChosen + 0x200, 4 * 43};
inline constexpr Address kModuleMeasureReaderTable{"object module measure reader table", kObjectsChosen + 0x300,
                                                   4 * 36};
// The reporter's statics: its seven sinks, its fifteen channel modes and
// the last formatted message.
inline constexpr Address kModuleReportSinks{"ModuleReportSinks", kObjectsChosen + 0x400, 28};
inline constexpr Address kModuleChannelTable{"ModuleChannelTable", kObjectsChosen + 0x420, 60};
inline constexpr Address kModuleReportBuffer{"ModuleReportBuffer", kObjectsChosen + 0x800, 1024};
inline constexpr Address kMeasureRowTable{"measure row table", kObjectsChosen + 0x460, 64};
// A failed check's condition text and source file name, laid before its
// report.
inline constexpr Address kModuleCheckText{"object module check text", kObjectsChosen + 0x4A0, 96};
inline constexpr Address kModuleCheckFile{"object module check file", kObjectsChosen + 0x500, 32};
// The console copies of the texts above.
inline constexpr Address kModuleLineFormatCopy{"object module line format copy", kObjectsChosen + 0xC00, 16};
inline constexpr Address kModuleWrapFormatCopy{"object module wrap format copy", kObjectsChosen + 0xC10, 32};
inline constexpr Address kModuleReportFileNameCopy{"object module report file copy", kObjectsChosen + 0xC30, 32};
inline constexpr Address kModuleInvalidChannelTextCopy{"object module invalid channel copy", kObjectsChosen + 0xC50,
                                                       48};
inline constexpr Address kModuleAssertionFormatCopy{"object module assertion format copy", kObjectsChosen + 0xC80, 48};
inline constexpr Address kModuleLinePrefixCopy{"object module line prefix copy", kObjectsChosen + 0xCB0, 16};
inline constexpr Address kModulePrefixFormatCopy{"object module prefix format copy", kObjectsChosen + 0xCC0, 16};
inline constexpr Address kModuleDigitFormatCopy{"object module digit format copy", kObjectsChosen + 0xCD0, 16};
inline constexpr Address kModuleNumberFormatCopy{"object module number format copy", kObjectsChosen + 0xCE0, 16};
inline constexpr Address kModuleScalarLineFormatCopy{"object module scalar line format copy", kObjectsChosen + 0xCF0,
                                                     32};
inline constexpr Address kModuleElementLineFormatCopy{"object module element line format copy", kObjectsChosen + 0xD10,
                                                      32};
inline constexpr Address kModulePlainMeasureFormatCopy{"object module plain measure format copy",
                                                       kObjectsChosen + 0xD30, 32};
inline constexpr Address kModuleElementMeasureFormatCopy{"object module element measure format copy",
                                                         kObjectsChosen + 0xD50, 32};
// ModuleRuleNames: the name words (the addresses of the names' copies),
// and the copies, kModuleRuleNameSize bytes each.
inline constexpr Address kModuleRuleNames{"ModuleRuleNames", kObjectsChosen + 0x1000, 4 * kModuleRuleNameCount};
inline constexpr Address kModuleRuleNameCopies{"object module rule name copies", kObjectsChosen + 0x1200,
                                               kModuleRuleNameSize* kModuleRuleNameCount};

// Each text and the place of its console copy.
struct ModuleTextCopy {
  const String* text;
  const Address* copy;
};
inline constexpr ModuleTextCopy kModuleTextCopies[] = {
    {&kModuleLineFormat, &kModuleLineFormatCopy},
    {&kModuleWrapFormat, &kModuleWrapFormatCopy},
    {&kModuleReportFileName, &kModuleReportFileNameCopy},
    {&kModuleInvalidChannelText, &kModuleInvalidChannelTextCopy},
    {&kModuleAssertionFormat, &kModuleAssertionFormatCopy},
    {&kModuleLinePrefix, &kModuleLinePrefixCopy},
    {&kModulePrefixFormat, &kModulePrefixFormatCopy},
    {&kModuleDigitFormat, &kModuleDigitFormatCopy},
    {&kModuleNumberFormat, &kModuleNumberFormatCopy},
    {&kModuleScalarLineFormat, &kModuleScalarLineFormatCopy},
    {&kModuleElementLineFormat, &kModuleElementLineFormatCopy},
    {&kModulePlainMeasureFormat, &kModulePlainMeasureFormatCopy},
    {&kModuleElementMeasureFormat, &kModuleElementMeasureFormatCopy},
};

inline constexpr const Value* kObjectsValues[] = {
    &kModuleLineFormat,
    &kModuleWrapFormat,
    &kModuleReportFileName,
    &kModuleInvalidChannelText,
    &kModuleAssertionFormat,
    &kModuleLinePrefix,
    &kModulePrefixFormat,
    &kModuleDigitFormat,
    &kModuleNumberFormat,
    &kModuleScalarLineFormat,
    &kModuleElementLineFormat,
    &kModulePlainMeasureFormat,
    &kModuleElementMeasureFormat,
    &kModuleSignThreshold,
    &kModuleDigitMultiplier,
    &kMeasureZero,
    &kMeasureOne,
    &kMeasureBase,
    &kMeasureOffset,
    &kMeasureDefault,
    &kMeasureConstant3,
    &kMeasureConstant4,
    &kMeasureConstant5,
    &kMeasureConstant6,
    &kMeasureConstant7,
    &kMeasureConstant8,
    &kMeasureConstant9,
    &kMeasureConstant10,
    &kMeasureConstant11,
    &kModuleTextAppendEntry,
    &kModuleRuleEntries,
    &kModuleMeasureReaderEntries,
    &kModuleRuleTable,
    &kModuleMeasureReaderTable,
    &kModuleReportSinks,
    &kModuleChannelTable,
    &kModuleReportBuffer,
    &kMeasureRowTable,
    &kModuleCheckText,
    &kModuleCheckFile,
    &kModuleLineFormatCopy,
    &kModuleWrapFormatCopy,
    &kModuleReportFileNameCopy,
    &kModuleInvalidChannelTextCopy,
    &kModuleAssertionFormatCopy,
    &kModuleLinePrefixCopy,
    &kModulePrefixFormatCopy,
    &kModuleDigitFormatCopy,
    &kModuleNumberFormatCopy,
    &kModuleScalarLineFormatCopy,
    &kModuleElementLineFormatCopy,
    &kModulePlainMeasureFormatCopy,
    &kModuleElementMeasureFormatCopy,
    &kModuleRuleNames,
    &kModuleRuleNameCopies,
};

}  // namespace zt::guest::image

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

// --- The program graph: nodes, registers, binding and encoding ------------------------
// The module's table functions of its program graph, one word each from
// kModuleGraphFunctions on, in this order.
enum class GraphFunction : uint32_t {
  // The node factories, in the order of the factory table.
  kUnaryFactory,
  kUnaryWithLinksFactory,
  kBinaryFactory,
  kTernaryFactory,
  kNullaryFactory,
  kNullaryNoResultFactory,
  kCopyFactory,
  kFetchFactory,
  kListedUnaryFactory,
  kListedBinaryFactory,
  kListed125Factory,
  kUnary126Factory,
  kUnary128Factory,
  kListed134Factory,
  kListed135Factory,
  kListed136Factory,
  kConstant142Factory,
  kConstant143Factory,
  kConstant144Factory,
  kConstant145Factory,
  // The node classes' operations.
  kNodeDelete,
  kNodeSourceCount,
  kNodeResultCount,
  kNodeClassText,
  kNodeBaseRecord,
  kReturnZero,
  kReturnOne,
  kReturnTwo,
  kDoNothing,
  kNodeGetSelector,
  kNodeSetSelector,
  kNodeSetSelectorChecked,
  kNodeSetSelectorCheckedSecond,
  kNodeSetSelectorCheckedFetch,
  kNodeRemove,
  kNodeRemoveSized,
  kEncodeAluNode,
  kEncodeFetchNode,
  kEncodePerComponentMove,
  kEncodeMoveNode,
  kEncodeLinkedResultNode,
  kEncodeMappedLinkedResultNode,
  // The register factories.
  kNumberedRegisterFactory,
  kFixedRegister32Factory,
  kFixedRegister33Factory,
  kReservedRegisterFactory,
  kPackedRegisterFactory,
  kLimitedRegisterFactory,
  kCountedRegisterFactory,
  kCountedRegisterBFactory,
  kCountedRegisterCFactory,
  kCountedRegisterDFactory,
  kPlainRegisterFactory,
  kInputRegisterFactory,
  kSpecialRegisterFixedFactory,
  kSpecialRegisterByStateFactory,
  kSpecialRegisterByFileFactory,
  // The register classes' operations.
  kRegisterDelete,
  kRegisterSetMode,
  kRegisterBindNew,
  kRegisterBindFound,
  kInputMakeSourceNode,
  kInputMakeSecondSourceNode,
  kInputRefreshSourceNode,
  kInputRefreshSecondSourceNode,
  // The register table's main set: hash and compare by (file, number).
  kRegisterHash,
  kRegisterCompare,
  // The operations a caller of the module runs through the table.
  kBindNodeRegisters,
  kRegisterTableGet,
  kCreateNode,
  kCount
};
inline constexpr uint32_t kGraphFunctionCount = uint32_t(GraphFunction::kCount);

// The node classes, in the order of their class tables.
enum class NodeClass : uint32_t {
  kModuleArenaObject,
  kUnaryNode,
  kUnaryNodeWithLinks,
  kBinaryNode,
  kTernaryNode,
  kNullaryNode,
  kCopyNode,
  kFetchNode,
  kListedUnaryNode,
  kListedBinaryNode,
  kSourceNode48,
  kDefineNode117,
  kDefineNode118,
  kInputNode122,
  kListedNode125,
  kUnaryNode126,
  kUnaryNode128,
  kListedNode134,
  kListedNode135,
  kListedNode136,
  kConstantNode142,
  kConstantNode143,
  kConstantNode144,
  kConstantNode145,
  kCount
};
inline constexpr uint32_t kNodeClassCount = uint32_t(NodeClass::kCount);
inline constexpr uint32_t kNodeClassSlots = 26;
// The register classes, in the order of their class tables (the numbered
// register keeps the base class).
enum class RegisterClass : uint32_t {
  kBase,
  kFixed32,
  kFixed33,
  kReserved,
  kPacked,
  kLimited,
  kCounted,
  kCountedB,
  kCountedC,
  kCountedD,
  kPlain,
  kInput,
  kCount
};
inline constexpr uint32_t kRegisterClassCount = uint32_t(RegisterClass::kCount);
inline constexpr uint32_t kRegisterClassSlots = 9;

// A node class table's operation in `slot` (counted from 1). Fixed by the
// module's code: 2 the source count, 6 and 7 the check's two operations
// (the second asked only when the first answers 0), 17 the swizzle-source
// query, 22 and 23 the checked selector setters.
constexpr GraphFunction NodeClassSlot(NodeClass c, uint32_t slot) {
  using F = GraphFunction;
  using C = NodeClass;
  const bool constant = c >= C::kConstantNode142;
  switch (slot) {
    case 1:
      return F::kNodeDelete;
    case 2:
      return F::kNodeSourceCount;
    case 3:
      return F::kNodeResultCount;
    case 4:
      return F::kNodeClassText;
    case 5:
      return F::kNodeBaseRecord;
    case 6:
      return c == C::kFetchNode ? F::kReturnZero : F::kReturnOne;
    case 7:
      return c == C::kFetchNode ? F::kReturnOne : F::kDoNothing;
    case 8:
      return F::kNodeGetSelector;
    case 9:
      return F::kNodeSetSelector;
    case 10:  // the node's encoder
      if (c == C::kFetchNode) return F::kEncodeFetchNode;
      if (c == C::kCopyNode) return F::kEncodeMoveNode;
      if (c == C::kSourceNode48) return F::kEncodePerComponentMove;
      if (c == C::kUnaryNodeWithLinks) return F::kEncodeMappedLinkedResultNode;
      if (constant) return F::kEncodeLinkedResultNode;
      return F::kEncodeAluNode;
    case 11:  // its removal; the classes that can hold file 11 leave its sized set too
      return constant || c == C::kListedUnaryNode || c == C::kListedBinaryNode || c == C::kListedNode125
                 ? F::kNodeRemoveSized
                 : F::kNodeRemove;
    case 13:
      return c == C::kListedNode134 ? F::kReturnOne : F::kReturnZero;
    case 14:
      return F::kReturnOne;
    case 15:
      return F::kReturnTwo;
    case 17:
      return constant || c == C::kListedNode125 ? F::kReturnOne : F::kReturnZero;
    case 22:
      return c == C::kFetchNode ? F::kNodeSetSelectorCheckedFetch : F::kNodeSetSelectorChecked;
    case 23:
      return F::kNodeSetSelectorCheckedSecond;
    default:
      return F::kDoNothing;
  }
}
// A register class table's operation in `slot` (counted from 1): 8 the
// binder's operation on a register it made (mask, program, context), 9 on
// one it found (mask, program); the input register's source-node
// operations stand there and in 6 and 7.
constexpr GraphFunction RegisterClassSlot(RegisterClass c, uint32_t slot) {
  using F = GraphFunction;
  const bool input = c == RegisterClass::kInput;
  switch (slot) {
    case 1:
      return F::kRegisterDelete;
    case 2:
      return F::kRegisterSetMode;
    case 6:
      return input ? F::kInputMakeSecondSourceNode : F::kDoNothing;
    case 7:
      return input ? F::kInputRefreshSecondSourceNode : F::kDoNothing;
    case 8:
      return input ? F::kInputMakeSourceNode : F::kRegisterBindNew;
    case 9:
      return input ? F::kInputRefreshSourceNode : F::kRegisterBindFound;
    default:
      return F::kReturnZero;
  }
}

// The node classes' texts (32-byte copies).
inline constexpr uint32_t kNodeClassTextSize = 32;
inline constexpr std::string_view kNodeClassTexts[kNodeClassCount] = {
    "node",         "unary node",       "linked unary node",  "binary node",       "ternary node",
    "nullary node", "move node",        "fetch node",         "listed unary node", "listed binary node",
    "source node",  "input definition", "special definition", "input node",        "listed node 125",
    "node 126",     "node 128",         "listed node 134",    "listed node 135",   "listed node 136",
    "constant 142", "constant 143",     "constant 144",       "constant 145"};

// The operation descriptors and the opcode table: a row for every kind
// the module makes (0 to 145).
inline constexpr uint32_t kModuleKindCount = 146;
inline constexpr uint32_t kModuleOpDescriptorSize = 52;
// Descriptor word 0: 0x4 a scalar operation; 0x2 without 0x40 makes the
// binder's sources read identity components where the result writes none.
inline constexpr uint32_t kDescriptorScalar = 0x4;
inline constexpr uint32_t kDescriptorIdentitySources = 0x2;
inline constexpr uint32_t kDescriptorKeepSources = 0x40;
constexpr uint32_t DescriptorFlags(uint32_t kind) {
  uint32_t flags = 0;
  if (kind >= 64 && kind <= 100) flags |= kDescriptorScalar;
  if ((kind >= 1 && kind <= 20) || (kind >= 64 && kind <= 70)) flags |= kDescriptorIdentitySources;
  if (kind >= 10 && kind <= 15) flags |= kDescriptorKeepSources;
  return flags;
}
// The factory (its index in the factory table) of each kind. Kinds 48,
// 117, 118 and 122 have makers of their own; their rows name the nullary
// factory. 49 is the copy, 62 the file-26 feeder, 113 to 116 the fetches
// with fixed selects.
constexpr GraphFunction DescriptorFactory(uint32_t kind) {
  using F = GraphFunction;
  if (kind >= 1 && kind <= 20) return F::kBinaryFactory;
  if (kind >= 21 && kind <= 30) return F::kTernaryFactory;
  if (kind >= 31 && kind <= 47) return F::kUnaryFactory;
  if (kind == 49) return F::kCopyFactory;
  if (kind >= 50 && kind <= 59) return F::kUnaryWithLinksFactory;
  if (kind == 60 || kind == 61) return F::kNullaryNoResultFactory;
  if (kind == 62) return F::kUnaryFactory;
  if (kind == 63) return F::kListedUnaryFactory;
  if (kind >= 64 && kind <= 80) return F::kUnaryFactory;
  if (kind >= 81 && kind <= 98) return F::kBinaryFactory;
  if (kind == 99 || kind == 100) return F::kUnaryFactory;
  if (kind >= 101 && kind <= 105) return F::kListedBinaryFactory;
  if (kind >= 108 && kind <= 116) return F::kFetchFactory;
  if (kind >= 119 && kind <= 121) return F::kUnaryFactory;
  if (kind == 123 || kind == 124) return F::kTernaryFactory;
  if (kind == 125) return F::kListed125Factory;
  if (kind == 126) return F::kUnary126Factory;
  if (kind == 127) return F::kUnaryFactory;
  if (kind == 128) return F::kUnary128Factory;
  if (kind >= 129 && kind <= 133) return F::kBinaryFactory;
  if (kind == 134) return F::kListed134Factory;
  if (kind == 135) return F::kListed135Factory;
  if (kind == 136) return F::kListed136Factory;
  if (kind >= 137 && kind <= 141) return F::kUnaryFactory;
  if (kind >= 142 && kind <= 145) return GraphFunction(uint32_t(F::kConstant142Factory) + kind - 142);
  return F::kNullaryFactory;
}
// The opcode of each kind: the scalar field takes its low 6 bits, the
// vector field its low 5.
constexpr uint32_t KindOpcode(uint32_t kind) { return (kind * 5 + 1) & 0x3F; }
// The two moves' opcodes.
inline constexpr Word kModuleVectorMoveOpcode{"object module vector move opcode", 0, 0x13};
inline constexpr Word kModuleScalarMoveOpcode{"object module scalar move opcode", 0, 0x2A};

// The selector words, each four selector bytes in memory order: A slot 0
// and B slots 1 to 5 of a new node (C slot 1 and D slots 2 to 5 for a
// scalar kind), E slot 0 of the nodes without a result, F an unlinked
// result, G slot 1 of a file-7 source node, H a source node's start.
inline constexpr Word kModuleSelectorWordA{"object module selector word A", 0, 0x00010203};
inline constexpr Word kModuleSelectorWordB{"object module selector word B", 0, 0x00010203};
inline constexpr Word kModuleSelectorWordC{"object module selector word C", 0, 0x00000000};
inline constexpr Word kModuleSelectorWordD{"object module selector word D", 0, 0x02020202};
inline constexpr Word kModuleSelectorWordE{"object module selector word E", 0, 0x01010101};
inline constexpr Word kModuleSelectorWordF{"object module selector word F", 0, 0x01010101};
inline constexpr Word kModuleSelectorWordG{"object module selector word G", 0, 0x03030303};
inline constexpr Word kModuleSelectorWordH{"object module selector word H", 0, 0x01010101};
// The binder's mask word for source slots, and the slot-1 selectors of a
// file-26 feeder.
inline constexpr Word kSourceMaskWord{"object module source mask word", 0, 0x00010203};
inline constexpr Word kFeederSelectorWord{"object module feeder selector word", 0, 0x00010001};
// The fetch offsets besides zero (codes 1 and 17).
inline constexpr Float kFetchOffsetA{"object module fetch offset A", 0, 1.0f};
inline constexpr Float kFetchOffsetB{"object module fetch offset B", 0, -1.0f};

// The register files 0 to 48: group byte (1 to 4 the constant group),
// class byte (read by the operand class: 1 gives 2, 2 gives 1) and
// factory. Files 1 to 3 are limited, 5 to 8 and 33 inputs, 12 to 14, 16
// and 17 special, 15 the special inputs, 18 the feeders' file-18
// register, 26 and 27 fed, 11 the constants of the sized sets.
inline constexpr uint32_t kModuleFileCount = 49;
inline constexpr uint32_t kModuleFileEntrySize = 12;
struct ModuleFileRow {
  uint8_t group;
  uint8_t classByte;
  GraphFunction factory;
};
constexpr ModuleFileRow FileRow(uint32_t file) {
  using F = GraphFunction;
  switch (file) {
    case 1:
      return {1, 2, F::kLimitedRegisterFactory};
    case 2:
      return {2, 2, F::kLimitedRegisterFactory};
    case 3:
      return {3, 1, F::kLimitedRegisterFactory};
    case 4:
      return {4, 0, F::kNumberedRegisterFactory};
    case 5:
    case 6:
    case 7:
    case 8:
    case 33:
      return {0, 0, F::kInputRegisterFactory};
    case 9:
      return {0, 0, F::kCountedRegisterFactory};
    case 10:
      return {0, 0, F::kCountedRegisterBFactory};
    case 11:
      return {4, 0, F::kPlainRegisterFactory};
    case 12:
    case 13:
    case 14:
      return {0, 0, F::kSpecialRegisterByFileFactory};
    case 16:
      return {0, 0, F::kSpecialRegisterFixedFactory};
    case 17:
      return {0, 0, F::kSpecialRegisterByStateFactory};
    case 18:
      return {0, 0, F::kFixedRegister32Factory};
    case 19:
      return {0, 0, F::kFixedRegister33Factory};
    case 20:
      return {0, 0, F::kReservedRegisterFactory};
    case 21:
      return {0, 0, F::kPackedRegisterFactory};
    case 22:
      return {0, 0, F::kCountedRegisterCFactory};
    case 23:
      return {0, 0, F::kCountedRegisterDFactory};
    case 26:
    case 27:
      return {0, 0, F::kPlainRegisterFactory};
    default:
      return {0, 0, F::kNumberedRegisterFactory};
  }
}
// The limits of files 2, 3 and 1, in this order.
inline constexpr uint32_t kModuleRegisterLimits[3] = {16, 8, 32};
// The register map: mapped result number n reads entry n.
inline constexpr uint32_t kModuleRegisterMapCount = 64;
constexpr uint32_t RegisterMapEntry(uint32_t n) { return n ^ 0x20; }

// The special sources: source id i reads special input i mod 8; a row for
// every id the tables below name, 0, 20 and the derived codes.
inline constexpr uint32_t kModuleSpecialSourceCount = 24;
inline constexpr uint32_t kModuleSpecialInputCount = 8;
inline constexpr uint32_t kSpecialSourceFixed = 20;
inline constexpr uint32_t kSpecialSourceUnset = 0;
// The code cases (rows 0 to 11, by derived code): the source pair, or -1
// for a single source. Row 0 serves a derivation that failed.
inline constexpr uint32_t kModuleCodeCount = 12;
inline constexpr int32_t kModuleCodeCases[kModuleCodeCount] = {-1, -1, 0, -1, -1, -1, -1, -1, 1, -1, -1, 2};
// The source pairs: id a, selector word a, id b, selector word b.
inline constexpr uint32_t kModuleSourcePairCount = 3;
inline constexpr uint32_t kModuleSourcePairs[kModuleSourcePairCount][4] = {
    {12, 0x00000000, 13, 0x01010101}, {14, 0x02020202, 15, 0x03030303}, {16, 0x00010203, 17, 0x03020100}};
// The single sources of code c: pair j names id (c + 4j + 1) mod 24 with
// selector word j in every byte (pair 0 the state's register, 1 file 14,
// 2 file 12, 3 file 13).
constexpr uint32_t SingleSourceId(uint32_t code, uint32_t pair) { return (code + 4 * pair + 1) % 24; }
constexpr uint32_t SingleSourceSelectors(uint32_t pair) { return 0x01010101u * pair; }
// The source nodes' selector byte for each mask value 0 to 7.
inline constexpr uint32_t kModuleMaskSelectors[8] = {0, 1, 2, 3, 3, 2, 1, 0};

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

// The program graph's functions, class tables and tables.
inline constexpr Address kModuleGraphFunctions{"object module graph functions", kObjectsChosen + 0x2000,
                                               4 * kGraphFunctionCount};
inline constexpr Address kModuleNodeClassTables{"object module node class tables", kObjectsChosen + 0x2200,
                                                4 * kNodeClassSlots* kNodeClassCount};
inline constexpr Address kModuleRegisterClassTables{"object module register class tables", kObjectsChosen + 0x2C00,
                                                    4 * kRegisterClassSlots* kRegisterClassCount};
inline constexpr uint32_t kModuleFactoryCount = uint32_t(GraphFunction::kConstant145Factory) + 1;
inline constexpr Address kModuleFactoryTable{"object module factory table", kObjectsChosen + 0x2E00,
                                             8 * kModuleFactoryCount};
inline constexpr Address kModuleFileTable{"object module register file table", kObjectsChosen + 0x2F00,
                                          kModuleFileEntrySize* kModuleFileCount};
inline constexpr Address kModuleOpcodeTable{"object module opcode table", kObjectsChosen + 0x3200,
                                            4 * kModuleKindCount};
inline constexpr Address kModuleOpDescriptorTable{"object module operation descriptors", kObjectsChosen + 0x3500,
                                                  kModuleOpDescriptorSize* kModuleKindCount};
inline constexpr Address kModuleLimits{"object module register limits", kObjectsChosen + 0x5300, 12};
// The word holding the register map's address, and the map.
inline constexpr Address kModuleRegisterMapWord{"object module register map word", kObjectsChosen + 0x5310, 4};
inline constexpr Address kModuleRegisterMap{"object module register map", kObjectsChosen + 0x5320,
                                            4 * kModuleRegisterMapCount};
inline constexpr Address kModuleSpecialSources{"object module special sources", kObjectsChosen + 0x5500,
                                               8 * kModuleSpecialSourceCount};
inline constexpr Address kModuleCodeCaseTable{"object module code cases", kObjectsChosen + 0x5600,
                                              16 * kModuleCodeCount};
inline constexpr Address kModuleSourcePairTable{"object module source pairs", kObjectsChosen + 0x5700,
                                                16 * kModuleSourcePairCount};
inline constexpr Address kModuleSingleSourceTable{"object module single sources", kObjectsChosen + 0x5800,
                                                  32 * kModuleCodeCount};
inline constexpr Address kModuleMaskSelectorTable{"object module mask selectors", kObjectsChosen + 0x5A00, 32};
// The base node class's second constant record: the node's size and its
// count of class slots.
inline constexpr Address kModuleNodeRecord{"object module node record", kObjectsChosen + 0x5A40, 16};
inline constexpr Address kModuleNodeClassTextCopies{"object module node class texts", kObjectsChosen + 0x5B00,
                                                    kNodeClassTextSize* kNodeClassCount};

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
    &kModuleVectorMoveOpcode,
    &kModuleScalarMoveOpcode,
    &kModuleSelectorWordA,
    &kModuleSelectorWordB,
    &kModuleSelectorWordC,
    &kModuleSelectorWordD,
    &kModuleSelectorWordE,
    &kModuleSelectorWordF,
    &kModuleSelectorWordG,
    &kModuleSelectorWordH,
    &kSourceMaskWord,
    &kFeederSelectorWord,
    &kFetchOffsetA,
    &kFetchOffsetB,
    &kModuleGraphFunctions,
    &kModuleNodeClassTables,
    &kModuleRegisterClassTables,
    &kModuleFactoryTable,
    &kModuleFileTable,
    &kModuleOpcodeTable,
    &kModuleOpDescriptorTable,
    &kModuleLimits,
    &kModuleRegisterMapWord,
    &kModuleRegisterMap,
    &kModuleSpecialSources,
    &kModuleCodeCaseTable,
    &kModuleSourcePairTable,
    &kModuleSingleSourceTable,
    &kModuleMaskSelectorTable,
    &kModuleNodeRecord,
    &kModuleNodeClassTextCopies,
};

}  // namespace zt::guest::image

/*
 * Builds the registers of the program graph, keeps the lists of nodes that define and read them,
 * and finds them again by file and number. A lookup goes through the table's probe register and
 * hash set; on a miss the file's factory is called by its console address, allocates the object,
 * runs its class constructor, and the result is inserted. Constructors share the context's
 * counters, its arena and its program, whose entry block, number bits and input table some of them
 * change. Each runs the base initialisation first and then overwrites the class table and the
 * index. The last function puts these functions at the console addresses through which class
 * tables and factories reach them.
 */
#include "game/guest/objects/module_registers.h"

#include "game/guest/objects/module_arena.h"
#include "game/guest/objects/module_containers.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_guard.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_program.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/node_operations.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {
namespace {

using image::GraphFunction;
using image::RegisterClass;

ModuleRegister* R(rex::PPCContext& ctx, uint32_t reg) { return ctx.memory->View<ModuleRegister>(reg); }
ModuleContext* Ctx(rex::PPCContext& ctx, uint32_t context) { return ctx.memory->View<ModuleContext>(context); }

// The context's register index counter k (A to D): its value, then one
// more.
int32_t TakeCounter(rex::PPCContext& ctx, uint32_t context, uint32_t k) {
  // With the counter at 7 the caller gets 7 and the context is left at 8, so two registers of one
  // counter get different indexes.
  ModuleContext* c = Ctx(ctx, context);
  const uint32_t value = c->registerIndex[k];
  c->registerIndex[k] = value + 1;
  return int32_t(value);
}

// Adds `node`, bound to the register, to the program's entry block through
// the block's eleventh operation.
uint32_t AddToEntryBlock(rex::PPCContext& ctx, uint32_t context, uint32_t node, uint32_t reg) {
  const uint32_t program = Ctx(ctx, context)->program;
  // Without a program there is no block to add to; the 0 tells the constructors not to record the
  // node in the register's lists.
  if (!ModuleCheck(ctx, program != 0, "register's context has a program")) return 0;
  const uint32_t block = ctx.memory->View<ModuleProgram>(program)->entryBlock;
  // Operations are counted from 0 here, so 10 is the eleventh.
  rex::CallVirtual(ctx, block, 10, node);
  ModuleNodeSetOperand(ctx, node, 0, reg);
  return node;
}

// Keeps the base class table that the shared initialisation stored; the number itself serves as
// the index.
void InitNumbered(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  R(ctx, reg)->index = number;
}

// The index is 32 whatever the number, directly below the range that InitFixed33 hands out.
void InitFixed32(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  R(ctx, reg)->classTable = RegisterClassTable(RegisterClass::kFixed32);
  ModuleCheckAt(ctx, number == 0, "file-18 register number is 0", 851);
  R(ctx, reg)->index = 32;
  R(ctx, reg)->fixed = 1;
}

void InitFixed33(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  R(ctx, reg)->classTable = RegisterClassTable(RegisterClass::kFixed33);
  ModuleCheckAt(ctx, number >= 0 && number <= 4, "fixed register number is 0 to 4", 862);
  // Numbers 0 to 4 become indexes 33 to 37; number 2, for example, gives 35.
  R(ctx, reg)->index = int32_t(33u + uint32_t(number));
  R(ctx, reg)->fixed = 1;
}

// Takes the number out of the program's number bits as well as using it as the index. The register
// counts as defined from the start, although no definition node is made for it here.
void InitReserved(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  R(ctx, reg)->classTable = RegisterClassTable(RegisterClass::kReserved);
  R(ctx, reg)->index = number;
  ModuleProgramClearNumberBit(ctx, Ctx(ctx, context)->program, number);
  ModuleRegister* r = R(ctx, reg);
  r->fixed = 1;
  r->defined = 1;
  r->second = 1;
}

// Packs file and number into one index, the file in the upper half and the number in the lower.
void InitPacked(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  R(ctx, reg)->classTable = RegisterClassTable(RegisterClass::kPacked);
  // The two bounds keep the packing reversible and non-negative: the largest pair, 32767 and
  // 65535, gives exactly 2147483647. A larger number would spill into the file's half, a larger
  // file into the sign bit.
  ModuleCheckAt(ctx, file < 32768, "packed register file is below 32768", 577);
  ModuleCheckAt(ctx, uint32_t(number) < 65536, "packed register number is below 65536", 578);
  // File 2 with number 5 gives 2 * 65536 + 5 = 131077.
  R(ctx, reg)->index = int32_t(file * 65536 + uint32_t(number));
}

// Makes a register whose number must stay below a limit of its file, then gives it a definition
// node in the entry block. Files other than 1, 2 and 3 have no limit here. A number at or past the
// limit leaves by exception, so neither the node nor, when called from ModuleRegisterTableCreate,
// the table entry is made.
void InitLimited(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  R(ctx, reg)->classTable = RegisterClassTable(RegisterClass::kLimited);
  R(ctx, reg)->index = number;
  ModuleContext* c = Ctx(ctx, context);
  // Counted before the limits are tested, so a register that is then refused is included.
  c->limitedCount = c->limitedCount + 1;
  const uint32_t limits = c->limits;
  if (ModuleCheck(ctx, limits != 0, "context has its limits")) {
    // The record holds the limits of files 2, 3 and 1.
    static constexpr struct {
      uint32_t file, word, code;
    } kLimits[] = {{2, 0, kModuleAbandonFile2}, {3, 1, kModuleAbandonFile3}, {1, 2, kModuleAbandonFile1}};
    for (const auto& l : kLimits) {
      // The limit is exclusive: with a limit of 16, number 15 passes and number 16 abandons.
      if (file == l.file && number >= ctx.memory->Read<int32_t>(limits + 4 * l.word)) {
        // The code goes into the context before the throw, so it can be read there as well as from
        // the exception.
        Ctx(ctx, context)->errorCode = l.code;
        throw ModuleAbandon(l.code);
      }
    }
  }
  // When the arena has no room for the node, or the context has no program, the register is still
  // returned but has no definition recorded.
  const uint32_t node = ModuleMakeDefineNode117(ctx, reg, context);
  if (node != 0 && AddToEntryBlock(ctx, context, node, reg) != 0) ModuleRegisterAddDefinition(ctx, reg, node);
}

// Shared by the counted classes B, C and D, which differ only in class table and counter (1, 2 and
// 3; counter 0 belongs to ModuleCountedRegisterInit). The index comes from the counter and not
// from the number, so it follows the order of creation. The one derived word starts at 0.
void InitCountedWord(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context,
                     RegisterClass cls, uint32_t counter) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  R(ctx, reg)->classTable = RegisterClassTable(cls);
  R(ctx, reg)->extra[0] = 0;
  R(ctx, reg)->index = TakeCounter(ctx, context, counter);
}
void InitCountedB(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  InitCountedWord(ctx, reg, number, file, context, RegisterClass::kCountedB, 1);
}
void InitCountedC(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  InitCountedWord(ctx, reg, number, file, context, RegisterClass::kCountedC, 2);
}
void InitCountedD(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  InitCountedWord(ctx, reg, number, file, context, RegisterClass::kCountedD, 3);
}

// Leaves the index at -1, as the base initialisation set it; only the two derived words are
// cleared.
void InitPlain(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  ModuleRegister* r = R(ctx, reg);
  r->classTable = RegisterClassTable(RegisterClass::kPlain);
  r->extra[0] = 0;
  r->extra[1] = 0;
}

// Claims an entry of the program's input table and uses that entry's position as the index. Unless
// the context's inputNodeByte is set, it also makes an input node in the entry block, which goes
// into the register's references and not its definitions.
void InitInput(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  R(ctx, reg)->classTable = RegisterClassTable(RegisterClass::kInput);
  for (uint32_t i = 0; i < 4; ++i) R(ctx, reg)->extra[i] = 0;
  const uint32_t program = Ctx(ctx, context)->program;
  if (!ModuleCheck(ctx, program != 0, "input register's context has a program")) return;
  R(ctx, reg)->index = int32_t(ModuleInputTableAdd(ctx, program, file, number, reg));
  R(ctx, reg)->fixed = 1;
  if (Ctx(ctx, context)->inputNodeByte != 0) return;
  const uint32_t node = ModuleMakeInputNode122(ctx, context);
  // The count of 0 skips the search for an earlier use in the node's slots, so the new node is
  // listed unconditionally.
  if (node != 0 && AddToEntryBlock(ctx, context, node, reg) != 0) ModuleRegisterAddReference(ctx, reg, 0, node);
}

using Constructor = void (*)(rex::PPCContext&, uint32_t, int32_t, uint32_t, uint32_t);

// Allocates and constructs in one step, giving 0 when the arena has no room. Extra must cover
// every derived word that Init writes: the object ends right after them, although the
// ModuleRegister view spans all four, so a smaller value would let Init write past the object.
template <Constructor Init, uint32_t Extra>
uint32_t Factory(rex::PPCContext& ctx, int32_t number, uint32_t file, uint32_t context) {
  const uint32_t reg = ModuleRegisterAllocate(ctx, context, Extra);
  if (reg != 0) Init(ctx, reg, number, file, context);
  return reg;
}

uint32_t ModuleRegisterSetMode(rex::PPCContext& ctx, uint32_t reg, uint32_t byte) {
  R(ctx, reg)->mode = uint8_t(byte);
  return reg;
}

// Mixes just the two fields that Compare tests, so equal registers hash alike. File and number
// must therefore not change while a register is in the set.
uint32_t Hash(rex::PPCContext& ctx, uint32_t reg) {
  const ModuleRegister* r = R(ctx, reg);
  return uint32_t(r->file) * 0x9E3779B1u ^ uint32_t(r->number) * 0x85EBCA77u;
}

// Answers 0 for a match and 1 otherwise, with no ordering between unequal registers.
uint32_t Compare(rex::PPCContext& ctx, uint32_t element, uint32_t key) {
  const ModuleRegister* a = R(ctx, element);
  const ModuleRegister* b = R(ctx, key);
  return a->file == b->file && a->number == b->number ? 0 : 1;
}

// Searches without building a register, by writing the wanted key into the table's one probe
// register. Each search overwrites the key of the one before, so nothing may rely on the probe's
// contents afterwards.
uint32_t Probe(rex::PPCContext& ctx, uint32_t table, uint32_t file, int32_t number) {
  const ModuleRegisterTable t = *ctx.memory->View<ModuleRegisterTable>(table);
  R(ctx, t.probe)->number = number;
  R(ctx, t.probe)->file = file;
  return ModuleHashSetFind(ctx, t.mainSet, t.probe);
}

// Steps back to the owner word in front of the object, which names the arena to return it to. The
// object must therefore have come from ModuleAllocateObject or have the same layout.
void FreeObject(rex::PPCContext& ctx, uint32_t object) {
  const uint32_t block = object - kModuleOwnerWordSize;
  ModuleArenaFreeLast(ctx, ctx.memory->Read<uint32_t>(block), block);
}

}  // namespace

// Sets the fields common to all classes. It must run before a class's own steps, because it resets
// the class table, index, fixed and defined fields that they then replace. The derived words are
// not touched; each class that has them fills them itself.
void ModuleRegisterInit(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegister* r = R(ctx, reg);
  r->classTable = RegisterClassTable(RegisterClass::kBase);
  r->mode = 0;
  r->fixed = 0;
  r->number = number;
  r->file = file;
  r->index = -1;
  r->referenceCount = 0;
  r->definitionCount = 0;
  r->defined = 0;
  r->second = 0;
  const uint32_t arena = Ctx(ctx, context)->arena;
  // An empty list record: the context and a first element of 0. If there is no room the register
  // carries 0 instead, which ModuleRegisterDestroy accepts.
  const uint32_t released = ModuleAllocateObject(ctx, context, 8);
  if (released != 0) {
    ctx.memory->Write<uint32_t>(released, context);
    ctx.memory->Write<uint32_t>(released + 4, 0);
  }
  R(ctx, reg)->released = released;
  const uint32_t definitions = ModuleArrayCreate(ctx, arena);
  R(ctx, reg)->definitions = definitions;
  const uint32_t references = ModuleArrayCreate(ctx, arena);
  R(ctx, reg)->references = references;
  ModuleContext* c = Ctx(ctx, context);
  R(ctx, reg)->serial = c->registerSerial;
  c->registerSerial = c->registerSerial + 1;
}

// The size is 48 bytes plus 4 per derived word: 48 for none, 64 for four, which is the full
// ModuleRegister.
uint32_t ModuleRegisterAllocate(rex::PPCContext& ctx, uint32_t context, uint32_t extra) {
  return ModuleAllocateObject(ctx, context, kModuleRegisterBaseSize + 4 * extra);
}

// Takes its index from counter 0 and keeps a copy of it in the first derived word.
void ModuleCountedRegisterInit(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleRegisterInit(ctx, reg, number, file, context);
  R(ctx, reg)->classTable = RegisterClassTable(RegisterClass::kCounted);
  R(ctx, reg)->index = TakeCounter(ctx, context, 0);
  R(ctx, reg)->extra[0] = uint32_t(int32_t(R(ctx, reg)->index));
}

// The factory takes the number before the file, the reverse of the order that the table functions
// use.
uint32_t ModuleMakeRegister(rex::PPCContext& ctx, int32_t number, uint32_t file, uint32_t context) {
  const uint32_t factory = ModuleFileFactory(ctx, file);
  if (!ModuleCheck(ctx, factory != 0, "register file has a factory")) return 0;
  return rex::Call<uint32_t>(ctx, factory, number, file, context);
}

// Appends without looking for duplicates, so adding a node twice lists it twice. The count grows
// only after the node is stored; when the array yields no slot the list stays as it was.
void ModuleRegisterAddDefinition(rex::PPCContext& ctx, uint32_t reg, uint32_t node) {
  const ModuleRegister r = *R(ctx, reg);
  if (!ModuleCheck(ctx, r.definitions != 0, "register has its definitions")) return;
  const uint32_t slot = ModuleArrayAt(ctx, r.definitions, r.definitionCount);
  if (slot == 0) return;
  ctx.memory->Write<uint32_t>(slot, node);
  R(ctx, reg)->definitionCount = r.definitionCount + 1;
}

// Lists a reading node once even if several of its operands name the register. Slots 1 to count -
// 1 are searched and a hit ends the call: a count of 3 looks at slots 1 and 2. A count of 0 or 1
// searches nothing, and slot 0 is never compared.
void ModuleRegisterAddReference(rex::PPCContext& ctx, uint32_t reg, uint32_t count, uint32_t node) {
  for (uint32_t s = 1; s < count && s < kNodeSlots; ++s) {
    if (ctx.memory->View<ModuleNode>(node)->registers[s] == reg) return;
  }
  const ModuleRegister r = *R(ctx, reg);
  if (!ModuleCheck(ctx, r.references != 0, "register has its references")) return;
  const uint32_t slot = ModuleArrayAt(ctx, r.references, r.referenceCount);
  if (slot == 0) return;
  ctx.memory->Write<uint32_t>(slot, node);
  R(ctx, reg)->referenceCount = r.referenceCount + 1;
}

// Goes back to the base class table, then frees the released elements and their list record, but
// not the register itself. The released word keeps its old address, so this is to run once per
// register.
void ModuleRegisterDestroy(rex::PPCContext& ctx, uint32_t reg) {
  R(ctx, reg)->classTable = RegisterClassTable(RegisterClass::kBase);
  const uint32_t list = R(ctx, reg)->released;
  if (list == 0) return;
  for (uint32_t element = ctx.memory->Read<uint32_t>(list + 4); element != 0;) {
    // The link is read and made the list's head before the element is freed, so the list never
    // starts at a freed object.
    const uint32_t next = ctx.memory->Read<uint32_t>(element + 8);
    ctx.memory->Write<uint32_t>(list + 4, next);
    FreeObject(ctx, element);
    element = next;
  }
  FreeObject(ctx, list);
}

// Bit 0 of the flags decides whether the object's memory is freed too. The address is returned in
// either case, and after a free it may no longer be read through.
uint32_t ModuleRegisterDelete(rex::PPCContext& ctx, uint32_t reg, uint32_t flags) {
  if (reg == 0) return 0;
  ModuleRegisterDestroy(ctx, reg);
  if ((flags & 1) != 0) FreeObject(ctx, reg);
  return reg;
}

uint32_t ModuleRegisterTableGet(rex::PPCContext& ctx, uint32_t table, uint32_t file, int32_t number) {
  const uint32_t found = Probe(ctx, table, file, number);
  return found != 0 ? found : ModuleRegisterTableCreate(ctx, table, file, number);
}

// Does not look for an existing register, so the caller must have searched first, as
// ModuleRegisterTableGet does. Insertion follows construction because the hash reads the file and
// number that the constructor stores.
uint32_t ModuleRegisterTableCreate(rex::PPCContext& ctx, uint32_t table, uint32_t file, int32_t number) {
  const ModuleRegisterTable t = *ctx.memory->View<ModuleRegisterTable>(table);
  const uint32_t reg = ModuleMakeRegister(ctx, number, file, t.context);
  if (reg != 0) ModuleHashSetInsert(ctx, t.mainSet, reg);
  return reg;
}

// Looks up the file and number that the node holds for the slot; a miss answers 0 and makes no
// register.
uint32_t ModuleRegisterTableFindOperand(rex::PPCContext& ctx, uint32_t table, uint32_t node, uint32_t slot) {
  if (!ModuleCheck(ctx, slot < kNodeSlots, "operand slot is in range")) return 0;
  const ModuleNode* n = ctx.memory->View<ModuleNode>(node);
  return Probe(ctx, table, n->files[slot], n->numbers[slot]);
}

// The set is chosen by the count of key words before the first zero: two words followed by a zero
// give k = 2 and sizedSets[1]. The node's key words must still be those it was inserted with, or
// another set is searched.
void ModuleRegisterTableRemoveSized(rex::PPCContext& ctx, uint32_t table, uint32_t node) {
  const ModuleNode* n = ctx.memory->View<ModuleNode>(node);
  uint32_t k = 0;
  while (k < 4 && n->trailing[8 + k] != 0u) ++k;
  // A node without key words belongs to no sized set, and k - 1 would wrap around.
  if (k == 0) return;
  ModuleHashSetRemove(ctx, ctx.memory->View<ModuleRegisterTable>(table)->sizedSets[k - 1], node);
}

void ModuleProgramClearNumberBit(rex::PPCContext& ctx, uint32_t program, int32_t number) {
  if (!ModuleCheck(ctx, program != 0, "program is not null")) return;
  const uint32_t bits = ctx.memory->View<ModuleProgram>(program)->numberBits;
  if (!ModuleCheck(ctx, bits != 0, "program has its number bits")) return;
  const uint32_t words = ctx.memory->View<ModuleNumberBits>(bits)->count;
  if (!ModuleCheck(ctx, number >= 0 && uint32_t(number) / 32 < words, "number is in the number bits")) return;
  // The words start 8 bytes in, after the count and the spare word. Number 37 falls in word 1, bit
  // 5, so the word at offset 12 is changed.
  const uint32_t word = bits + 8 + 4 * (uint32_t(number) / 32);
  ctx.memory->Write<uint32_t>(word, ctx.memory->Read<uint32_t>(word) & ~(1u << (uint32_t(number) % 32)));
}

// Takes the first free entry, and its position becomes the input register's index. Neither file
// nor number is compared with the entries in use, so reuse of an input depends on the register
// table finding it first. The register must not be 0, as that would leave the entry marked free.
uint32_t ModuleInputTableAdd(rex::PPCContext& ctx, uint32_t program, uint32_t file, int32_t number, uint32_t reg) {
  ModuleProgram* p = ctx.memory->View<ModuleProgram>(program);
  ModuleCheckAt(ctx, p->inputsClosed == 0, "input table is open", 482);
  for (uint32_t i = 0; i < kModuleInputCount; ++i) {
    ModuleInputEntry& e = p->inputs[i];
    if (e.reg != 0u) continue;
    e.reg = reg;
    e.file = file;
    e.number = number;
    // File 33 keeps whatever its four words held before.
    if (file != 33) {
      for (auto& w : e.words) w = 5;
    }
    return i;
  }
  ModuleCheckAt(ctx, false, "input table has a free entry", 499);
  return 0;
}

// Slot 7 counts from 0, the eighth operation; the next function uses the ninth.
uint32_t ModuleRegisterBindNew(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program, uint32_t context) {
  return rex::CallVirtual<uint32_t>(ctx, reg, 7, mask, program, context);
}

uint32_t ModuleRegisterBindFound(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program) {
  return rex::CallVirtual<uint32_t>(ctx, reg, 8, mask, program);
}

namespace {
// The default bind operations ignore the mask and hand back the register unchanged. Their
// parameter lists match those of the two calls above.
uint32_t ReturnSelfNew(rex::PPCContext&, uint32_t reg, uint32_t, uint32_t, uint32_t) { return reg; }
uint32_t ReturnSelfFound(rex::PPCContext&, uint32_t reg, uint32_t, uint32_t) { return reg; }
}  // namespace

// Has to run before registers are made, since ModuleMakeRegister calls the factories by address.
// The number beside each constructor is its count of derived words and must change together with
// what that constructor writes.
void RegisterRegisterFunctions(rex::FunctionTable& table) {
  using F = GraphFunction;
  auto put = [&](F f, rex::PPCFunc* fn) { table.Register(GraphFunctionAddress(f), fn); };
  put(F::kNumberedRegisterFactory, &rex::Thunk<&Factory<&InitNumbered, 0>>);
  put(F::kFixedRegister32Factory, &rex::Thunk<&Factory<&InitFixed32, 0>>);
  put(F::kFixedRegister33Factory, &rex::Thunk<&Factory<&InitFixed33, 0>>);
  put(F::kReservedRegisterFactory, &rex::Thunk<&Factory<&InitReserved, 0>>);
  put(F::kPackedRegisterFactory, &rex::Thunk<&Factory<&InitPacked, 0>>);
  put(F::kLimitedRegisterFactory, &rex::Thunk<&Factory<&InitLimited, 0>>);
  put(F::kCountedRegisterFactory, &rex::Thunk<&Factory<&ModuleCountedRegisterInit, 1>>);
  put(F::kCountedRegisterBFactory, &rex::Thunk<&Factory<&InitCountedB, 1>>);
  put(F::kCountedRegisterCFactory, &rex::Thunk<&Factory<&InitCountedC, 1>>);
  put(F::kCountedRegisterDFactory, &rex::Thunk<&Factory<&InitCountedD, 1>>);
  put(F::kPlainRegisterFactory, &rex::Thunk<&Factory<&InitPlain, 2>>);
  put(F::kInputRegisterFactory, &rex::Thunk<&Factory<&InitInput, 4>>);
  put(F::kRegisterDelete, &rex::Thunk<&ModuleRegisterDelete>);
  put(F::kRegisterSetMode, &rex::Thunk<&ModuleRegisterSetMode>);
  put(F::kRegisterBindNew, &rex::Thunk<&ReturnSelfNew>);
  put(F::kRegisterBindFound, &rex::Thunk<&ReturnSelfFound>);
  put(F::kRegisterHash, &rex::Thunk<&Hash>);
  put(F::kRegisterCompare, &rex::Thunk<&Compare>);
  put(F::kRegisterTableGet, &rex::Thunk<&ModuleRegisterTableGet>);
}

}  // namespace zt::guest::objects

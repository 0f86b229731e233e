#pragma once
// The program graph's registers: one value of a register file with its
// number, the index its class gives it, and the nodes that define and
// read it. Each file has its class and factory in the register-file
// table; the program's register table finds a register by file and number
// and makes it on first use. Registers are arena objects like nodes.
#include <cstddef>
#include <cstdint>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

using rex::be;

struct ModuleRegister {
  be<uint32_t> classTable;  // +0
  uint8_t mode;             // +4
  uint8_t fixed;            // +5 the index is fixed by the class
  uint8_t pad6[2];
  be<uint32_t> serial;           // +8
  be<int32_t> number;            // +12
  be<int32_t> index;             // +16 -1 none
  be<uint32_t> referenceCount;   // +20
  be<uint32_t> definitionCount;  // +24
  uint8_t defined;               // +28 a definition node binds it as its result
  uint8_t second;                // +29 set by the reserved class
  uint8_t pad30[2];
  be<uint32_t> file;         // +32
  be<uint32_t> references;   // +36 ModuleArray of the reading nodes
  be<uint32_t> definitions;  // +40 ModuleArray of the defining nodes
  be<uint32_t> released;     // +44 {context, first element}, elements linked by their third word
  be<uint32_t> extra[4];     // +48 the derived classes' words
};
static_assert(sizeof(ModuleRegister) == 64);
static_assert(offsetof(ModuleRegister, serial) == 8);
static_assert(offsetof(ModuleRegister, index) == 16);
static_assert(offsetof(ModuleRegister, defined) == 28);
static_assert(offsetof(ModuleRegister, file) == 32);
static_assert(offsetof(ModuleRegister, released) == 44);
static_assert(offsetof(ModuleRegister, extra) == 48);
inline constexpr uint32_t kModuleRegisterBaseSize = 48;

constexpr uint32_t RegisterClassTable(image::RegisterClass c) {
  return image::Read(image::kModuleRegisterClassTables) + 4 * image::kRegisterClassSlots * uint32_t(c);
}

void ModuleRegisterInit(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context);
// A register of `extra` derived words from the context's arena, or 0.
uint32_t ModuleRegisterAllocate(rex::PPCContext& ctx, uint32_t context, uint32_t extra);
// The counted class's constructor, which the special classes run first.
void ModuleCountedRegisterInit(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context);
// The file's factory's register; a file without a factory is reported and
// makes none.
uint32_t ModuleMakeRegister(rex::PPCContext& ctx, int32_t number, uint32_t file, uint32_t context);

void ModuleRegisterAddDefinition(rex::PPCContext& ctx, uint32_t reg, uint32_t node);
void ModuleRegisterAddReference(rex::PPCContext& ctx, uint32_t reg, uint32_t count, uint32_t node);
void ModuleRegisterDestroy(rex::PPCContext& ctx, uint32_t reg);
uint32_t ModuleRegisterDelete(rex::PPCContext& ctx, uint32_t reg, uint32_t flags);

uint32_t ModuleRegisterTableGet(rex::PPCContext& ctx, uint32_t table, uint32_t file, int32_t number);
uint32_t ModuleRegisterTableCreate(rex::PPCContext& ctx, uint32_t table, uint32_t file, int32_t number);
uint32_t ModuleRegisterTableFindOperand(rex::PPCContext& ctx, uint32_t table, uint32_t node, uint32_t slot);
void ModuleRegisterTableRemoveSized(rex::PPCContext& ctx, uint32_t table, uint32_t node);
// A number past the set is reported and clears nothing.
void ModuleProgramClearNumberBit(rex::PPCContext& ctx, uint32_t program, int32_t number);
// The entry of the program's input table that now holds the register; a
// full table is reported (line 499) and answers 0.
uint32_t ModuleInputTableAdd(rex::PPCContext& ctx, uint32_t program, uint32_t file, int32_t number, uint32_t reg);

// The binder's operations (class slots 8 and 9) through the register's
// class table.
uint32_t ModuleRegisterBindNew(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program, uint32_t context);
uint32_t ModuleRegisterBindFound(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program);

void RegisterRegisterFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::objects

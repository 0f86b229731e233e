/*
 * Brings up the interface and the script state in a fixed order, then reports how many scripts ran
 * and failed. ScriptStartup drives the sequence and reaches most steps through their guest entry
 * addresses. Work that touches Lua tables is split in two: an outer function reads the names from
 * guest memory, and a body function does the Lua calls under RunProtected, with its arguments
 * packed in a small call struct. Failures of the start function are kept in a file-wide counter,
 * which ScriptStartup adds to the loader's own counts.
 */
#include "game/guest/script/script_startup.h"

#include <array>
#include <cstdio>
#include <string>

#include "console/sys/system.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/script_archive.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/strings_file.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

// The name is a pointer to an image string record; its text is read from guest memory only when
// the tables are registered.
struct Constant {
  const image::String* name;
  int32_t value;
};
// The array has room for ten constants and `count` says how many are used. Slots past it have a
// null name, so loops must stop at `count`; a table with more than ten needs a larger array here
// and in Names.
struct ConstantTable {
  const image::String* name;
  std::array<Constant, 10> constants;
  uint32_t count;
};

// The nine sub-tables in the order they are built, each constant in the
// order it is set.
const ConstantTable kConstantTables[] = {
    {&image::kConstTable1,
     {{{&image::kConst1a, 0}, {&image::kConst1b, 1}, {&image::kConst1c, 2}, {&image::kConst1d, 3}}},
     4},
    {&image::kConstTable2,
     {{{&image::kConst2a, 61},
       {&image::kConst2b, 62},
       {&image::kConst2c, 63},
       {&image::kConst2d, 64},
       {&image::kConst2e, 65}}},
     5},
    {&image::kConstTable3,
     {{{&image::kConst3a, 0},
       {&image::kConst3b, 1},
       {&image::kConst3c, 2},
       {&image::kConst3d, 3},
       {&image::kConst3e, 4},
       {&image::kConst3f, 5},
       {&image::kConst3g, 6},
       {&image::kConst3h, 7},
       {&image::kConst3i, 8},
       {&image::kConst3j, 9}}},
     10},
    {&image::kConstTable4,
     {{{&image::kConst4a, 0},
       {&image::kConst4b, 1},
       {&image::kConst4c, 2},
       {&image::kConst4d, 3},
       {&image::kConst4e, 4}}},
     5},
    {&image::kConstTable5, {{{&image::kConst5a, 0}, {&image::kConst5b, 1}, {&image::kConst5c, 2}}}, 3},
    {&image::kConstTable6, {{{&image::kConst1a, 0}, {&image::kConst6b, 1}, {&image::kConst1c, 2}}}, 3},
    {&image::kConstTable7, {{{&image::kConst7a, 0}, {&image::kConst7b, 1}, {&image::kConst7c, 2}}}, 3},
    {&image::kConstTable8, {{{&image::kConst8a, 249}, {&image::kConst8b, 250}}}, 2},
    {&image::kConstTable9,
     {{{&image::kConst9a, 0},
       {&image::kConst9b, 1},
       {&image::kConst9c, 2},
       {&image::kConst9d, 3},
       {&image::kConst9e, 4}}},
     5},
};

// Names are read before Lua is entered: a frame that a Lua error can cross
// holds no object with a destructor.
struct Names {
  // Indexed in step with kConstantTables: constants[t][c] is the text for
  // kConstantTables[t].constants[c].
  std::string root;
  std::array<std::string, std::size(kConstantTables)> tables;
  std::array<std::array<std::string, 10>, std::size(kConstantTables)> constants;
};

// RunProtected hands its body one untyped pointer, so the arguments travel in this struct. It owns
// nothing: the names stay in the caller's frame, which must outlive the call.
struct TablesCall {
  rex::PPCContext* ctx;
  uint32_t state;
  const Names* names;
};

// The stack is left as it was found on both paths, whether the root table exists or not.
void RegisterTablesBody(lua_State* L, void* data) {
  auto& call = *static_cast<TablesCall*>(data);
  lua_getfield(L, LUA_GLOBALSINDEX, call.names->root.c_str());
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  for (size_t t = 0; t < std::size(kConstantTables); ++t) {
    lua_pushstring(L, call.names->tables[t].c_str());
    // The new table stays on the stack top while its fields are set. The eighth pass, for
    // instance, sets two fields, 249 and 250.
    lua_createtable(L, 0, 0);
    for (uint32_t c = 0; c < kConstantTables[t].count; ++c) {
      SetTableNumberField(*call.ctx, call.state, call.names->constants[t][c].c_str(),
                          kConstantTables[t].constants[c].value);
    }
    // The root is at -3, the name at -2 and the sub-table at -1. The raw set skips metamethods,
    // replaces any earlier value of that name and pops the top two, so the next pass starts with
    // the root on top again.
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

struct ConstantsCall {
  rex::PPCContext* ctx;
  uint32_t state;
  const char* table;
  const char* key;
  int32_t value;
};

// The global is looked up when this runs, so a script may have made or replaced it before. If it
// is not a table, the value is dropped silently.
void RegisterConstantsBody(lua_State* L, void* data) {
  auto& call = *static_cast<ConstantsCall*>(data);
  lua_getfield(L, LUA_GLOBALSINDEX, call.table);
  if (lua_type(L, -1) == LUA_TTABLE) SetTableNumberField(*call.ctx, call.state, call.key, call.value);
  // Removes what lua_getfield pushed, be it the table or some other value.
  lua_pop(L, 1);
}

// `missing` is a result: the body sets it, and the caller reads it after RunProtected has
// returned.
struct StartCall {
  const char* function;
  double number;
  bool missing = false;
};

// A missing function is a normal return with `missing` set, which keeps it apart from an error
// raised inside the function. Such an error leaves through lua_call and ends in RunProtected.
void StartFunctionBody(lua_State* L, void* data) {
  auto& call = *static_cast<StartCall*>(data);
  lua_getfield(L, LUA_GLOBALSINDEX, call.function);
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    call.missing = true;
    lua_pop(L, 1);
    return;
  }
  lua_pushnumber(L, call.number);
  lua_call(L, 1, 0);
}

// Grows over the whole run and is not reset, so a reader must compare two values of it.
uint32_t g_start_function_errors = 0;

// Gives the guest address of the Lua state, not a host pointer; 0 means the holder has no state.
uint32_t HolderStateAddress(rex::PPCContext& ctx, uint32_t holder) {
  return ctx.memory->View<ScriptStateHolder>(holder)->state;
}

}  // namespace

// The two numberings differ: locale 4 gives 1 and locale 6 gives 4, while 3 happens to stay 3.
// Every code not listed, 0 included, gives 0.
int32_t ScriptLanguageFor(uint32_t locale) {
  switch (locale) {
    case 3: return 3;  // German
    case 4: return 1;  // French
    case 5: return 2;  // Spanish
    case 6: return 4;  // Italian
    default: return 0;
  }
}

void RegisterScriptConstantTables(rex::PPCContext& ctx, uint32_t, uint32_t state) {
  lua_State* L = StateAt(*ctx.memory, state);
  if (L == nullptr) return;
  Names names;
  names.root = image::Read(*ctx.memory, image::kConstantRootTable);
  for (size_t t = 0; t < std::size(kConstantTables); ++t) {
    names.tables[t] = image::Read(*ctx.memory, *kConstantTables[t].name);
    // The same bound as in the body: a slot past `count` has a null name, which must not be
    // dereferenced.
    for (uint32_t c = 0; c < kConstantTables[t].count; ++c) {
      names.constants[t][c] = image::Read(*ctx.memory, *kConstantTables[t].constants[c].name);
    }
  }
  TablesCall call{&ctx, state, &names};
  RunProtected(ctx, L, &RegisterTablesBody, &call, "the constant tables");
}

void RegisterScriptConstants(rex::PPCContext& ctx, uint32_t, uint32_t state) {
  lua_State* L = StateAt(*ctx.memory, state);
  if (L == nullptr) return;
  std::string table = image::Read(*ctx.memory, image::kConsoleInfoTable);
  std::string key = image::Read(*ctx.memory, image::kConstTable9);
  // The call holds bare pointers into `table` and `key`, so both strings must live until
  // RunProtected returns. The key is the name also used for the ninth constant table, but here it
  // holds a number in another table.
  ConstantsCall call{&ctx, state, table.c_str(), key.c_str(), ScriptLanguageFor(console::SysGetConsoleLocale(ctx))};
  RunProtected(ctx, L, &RegisterConstantsBody, &call, "the console constants");
}

// Without a state the caller gets LUA_ERRFILE, the status Lua's auxiliary library uses for a file
// it cannot open or read, so callers need only test for nonzero.
int32_t RunScriptFile(rex::PPCContext& ctx, uint32_t holder, uint32_t name) {
  uint32_t state = HolderStateAddress(ctx, holder);
  if (state == 0) {
    REX_CORE_WARN("[script] cannot run {}: there is no script state", ctx.memory->ReadCString(name, kMaxScriptName));
    return LUA_ERRFILE;
  }
  return LuaDoFile(ctx, state, name);
}

void RunStartupScripts(rex::PPCContext& ctx, uint32_t holder, uint32_t number) {
  lua_State* L = StateAt(*ctx.memory, HolderStateAddress(ctx, holder));
  if (L == nullptr) return;
  std::string script = image::Read(*ctx.memory, image::kStartupScriptName);
  // The status is not looked at here, so the start function is looked up even when the script
  // failed; one that was defined before the failure is still called.
  LuaDoFile(ctx, L, script.c_str());
  std::string function = image::Read(*ctx.memory, image::kStartFunctionName);
  StartCall call{function.c_str(), double(number)};
  std::string what = "the start function " + function;
  // Only an error in the function raises the counter. A missing function is logged but does not
  // count as failed in the start-up summary.
  if (!RunProtected(ctx, L, &StartFunctionBody, &call, what.c_str())) {
    ++g_start_function_errors;
  } else if (call.missing) {
    REX_CORE_WARN("[script] {} defines no start function {}", script, function);
  }
}

void ScriptStartup(rex::PPCContext& ctx, uint32_t driver, uint32_t device) {
  rex::Memory& m = *ctx.memory;
  const uint32_t quads = image::Read(image::kUiQuadListGlobal);
  const uint32_t bundle = image::Read(image::kUiResourceBundleGlobal);
  const uint32_t font = image::Read(image::kFont);
  const uint32_t holder = image::Read(image::kScriptStateHolderGlobal);
  // Must be a copy: ScriptRuns gives a reference to the live counts, and the summary needs the
  // values from before the first script.
  const ScriptRunCounts before = ScriptRuns();
  const uint32_t start_errors_before = g_start_function_errors;

  CallEntry<&ui::CreateUiRenderResources>(ctx, image::kCreateUiRenderResourcesEntry, quads, device);
  const uint8_t wide = m.Read<uint8_t>(image::Read(image::kPresentParameters));
  // The same wide-screen byte goes to the quad list here and to the font once its file is loaded.
  m.Write<uint8_t>(quads + ui::kUiQuadListWide, wide);
  CallEntry<&ui::LoadUiResourceBundle>(ctx, image::kLoadUiResourceBundleEntry, bundle, device);
  CallEntry<&ui::LoadFontFile>(ctx, image::kLoadFontFileEntry, font, image::kFontFileName.address);
  m.Write<uint8_t>(font + kFontWideByte, wide);
  CallEntry<&ui::ScreenManagerInit>(ctx, image::kScreenManagerInitEntry, image::Read(image::kScreenManager));
  // The state address is read from the holder only after this call, and each later step that takes
  // `state` depends on it.
  CreateScriptState(ctx, holder);
  const uint32_t state = HolderStateAddress(ctx, holder);
  // The constant tables go in ahead of the start-up script, so its top-level code can already read
  // them.
  CallEntry<&RegisterScriptConstantTables>(ctx, image::kRegisterScriptConstantTablesEntry, 0u, state);
  CallEntry<&ui::LoadStringsFile>(ctx, image::kLoadStringsFileEntry, image::Read(image::kStringPool), state);
  CallEntry<&ui::PublishUiEnums>(ctx, image::kPublishUiEnumsEntry, image::Read(image::kElementTypeRegistry), state);
  CallEntry<&ui::PublishUiEnumsB>(ctx, image::kPublishUiEnumsBEntry, quads, state);
  CallEntry<&ui::PublishUiEnumsC>(ctx, image::kPublishUiEnumsCEntry, bundle, state);
  CallEntry<&RunStartupScripts>(ctx, image::kRunStartupScriptsEntry, holder, 0u);
  // Comes after the start-up script and its start function, so neither sees this value unless it
  // was set some other way. In return, a console information table made by the script exists by
  // now.
  CallEntry<&RegisterScriptConstants>(ctx, image::kRegisterScriptConstantsEntry, 0u, state);
  CallEntry<&ui::LoadStyleTable>(ctx, image::kLoadStyleTableEntry, font, state);
  CallEntry<&ui::LoadTextLinesFile>(ctx, image::kLoadTextLinesFileEntry, image::Read(image::kScreensTextLinesGlobal),
                                    image::kTextLinesFileName.address);
  // Bytes 0 to 3 of the driver record become 1, 0, 1, 0, and the word at offset 4 becomes zero.
  const uint8_t flags[kDriverFlagCount] = {1, 0, 1, 0};
  m.WriteBytes(driver, flags, kDriverFlagCount);
  m.Write<uint32_t>(driver + kDriverFlagCount, 0);

  const ScriptRunCounts& after = ScriptRuns();
  // Differences, so runs before this start-up do not show. If the loader's failures go from 2 to 3
  // and the start function also fails once, the summary says 2 failed.
  uint32_t run = after.run - before.run;
  uint32_t failed = after.failed - before.failed + (g_start_function_errors - start_errors_before);
  if (failed > 0) {
    REX_CORE_WARN("[script] start-up scripts: {} run, {} failed", run, failed);
  } else {
    REX_CORE_INFO("[script] start-up scripts: {} run, {} failed", run, failed);
  }
}

// ScriptStartup calls three of these by the same address constants, so a changed constant must
// change in both places.
void RegisterScriptStartup(rex::FunctionTable& table) {
  RegisterEntry<&ScriptStartup>(table, image::kScriptStartupEntry);
  RegisterEntry<&RunStartupScripts>(table, image::kRunStartupScriptsEntry);
  RegisterEntry<&RunScriptFile>(table, image::kRunScriptFileEntry);
  RegisterEntry<&RegisterScriptConstantTables>(table, image::kRegisterScriptConstantTablesEntry);
  RegisterEntry<&RegisterScriptConstants>(table, image::kRegisterScriptConstantsEntry);
}

}  // namespace zt::guest::script

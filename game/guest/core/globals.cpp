/*
 * Builds the game's global objects in guest memory, arranges their teardown, and fills the table
 * that leads from guest addresses to host functions. A row number ties the parts together: a
 * constructor puts the guest address for its row on the exit list, and RegisterCoreFunctions
 * places the matching host exit function at that same address. The function table therefore has to
 * be filled before the process entry runs. GameProcessMain then prepares memory, walks the
 * constructors in table order, runs the game and lets the exit list undo the construction. The
 * objects are reached through addresses from the image registry, so constructors and exit
 * functions share them without any host-side pointers.
 */
#include "game/guest/core/globals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "console/crt/platform_list.h"
#include "console/gfx/gfx.h"
#include "console/sys/system.h"
#include "game/guest/core/fatal_error.h"
#include "game/guest/core/frame_tick.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_main.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/modes.h"
#include "game/guest/core/progress.h"
#include "game/guest/core/startup_resources.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/objects/objects_services.h"
#include "game/guest/objects/type_record.h"
#include "game/guest/render/render_services.h"
#include "game/guest/screens/screens_services.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/script/script_services.h"
#include "game/guest/sound/sound_services.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::core {
namespace {

using console::PlatformString;

// Atomic because the limit can be set and read on different threads; 0 means no limit.
std::atomic<uint64_t> g_frame_limit{0};

// Exit functions have consecutive four-byte guest addresses, and rows count from 1. Row 1 gives
// the base itself and row 22 gives base + 84. Row 0 is not valid: the unsigned subtraction would
// wrap and give base - 4.
uint32_t ExitFunctionAddress(uint32_t row) { return image::Read(image::kGlobalExitFunctions) + 4 * (row - 1); }

void AtExit(rex::PPCContext& ctx, uint32_t function) { console::CrtAtexit(ctx, function); }
// The row passed here must also stand in kExitFunctions, since that list decides which host
// function answers at the address.
void AtExitRow(rex::PPCContext& ctx, uint32_t row) { AtExit(ctx, ExitFunctionAddress(row)); }
// The objects whose exit function does nothing share the empty function.
void AtExitNothing(rex::PPCContext& ctx) { AtExit(ctx, image::Read(image::kGameDebugPrint)); }

// A temporary platform string holding one of the image's file names.
class TemporaryString {
 public:
  // The order matters: the record is reserved on the guest stack first, then initialised as an
  // empty string, and only then assigned, because assignment works on an existing string.
  TemporaryString(rex::PPCContext& ctx, const image::String& text) : ctx_(ctx), record_(ctx) {
    console::StringInit(ctx, record_.address());
    console::StringAssign(ctx, record_.address(), image::Read(*ctx.memory, text));
  }
  // The destructor body runs before the members are destroyed, so the string is given up while its
  // stack record is still reserved.
  ~TemporaryString() { console::StringDestroy(ctx_, record_.address()); }
  uint32_t address() const { return record_.address(); }

 private:
  rex::PPCContext& ctx_;
  rex::StackRecord<PlatformString> record_;
};

// --- Constructors, rows 1 to 73 ---------------------------------------------

void ConstructSongCatalogue(rex::PPCContext& ctx) {
  rex::Call(ctx, image::Read(image::kSongCatalogueConstructEntry), image::Read(image::kSongCatalogue));
  AtExitRow(ctx, 1);
}

void ConstructProgressNumbers(rex::PPCContext& ctx) {
  // Player numbers count from zero and equal the record's index. All records get the same jobs
  // value from the registry.
  for (uint32_t player = 0; player < kProgressRecordCount; ++player) {
    ProgressRecord* record = ctx.memory->View<ProgressRecord>(ProgressRecordAddress(player));
    record->playerNumber = player;
    record->jobs = image::Read(image::kProfileJobs);
  }
}

void ConstructProgressDefaults(rex::PPCContext& ctx) {
  // Runs as the row after ConstructProgressNumbers, so the reset routine meets records whose
  // player number and jobs are already filled in.
  for (uint32_t player = 0; player < kProgressRecordCount; ++player) {
    rex::Call(ctx, image::Read(image::kResetProgressRecordEntry), ProgressRecordAddress(player));
  }
}

// The position is the settings index: entry N is loaded into FireworkSettingsAddress(N) by row N +
// 4, so entry 0 belongs to row 4 and entry 17 to row 21. Reordering the files would give settings
// records the wrong data.
constexpr const image::String* kFireworkFiles[fireworks::kFireworkSettingsCount] = {
    &image::kFireworkSettingsFile0,  &image::kFireworkSettingsFile1,  &image::kFireworkSettingsFile2,
    &image::kFireworkSettingsFile3,  &image::kFireworkSettingsFile4,  &image::kFireworkSettingsFile5,
    &image::kFireworkSettingsFile6,  &image::kFireworkSettingsFile7,  &image::kFireworkSettingsFile8,
    &image::kFireworkSettingsFile9,  &image::kFireworkSettingsFile10, &image::kFireworkSettingsFile11,
    &image::kFireworkSettingsFile12, &image::kFireworkSettingsFile13, &image::kFireworkSettingsFile14,
    &image::kFireworkSettingsFile15, &image::kFireworkSettingsFile16, &image::kFireworkSettingsFile17,
};

// The index is a template argument because a GlobalObject constructor receives only the context;
// each instantiation carries its own file and destination.
template <uint32_t N>
void ConstructFireworkSettings(rex::PPCContext& ctx) {
  {
    // The inner block ends the temporary's life as soon as the build returns, so its stack record
    // is released before the exit function is registered.
    TemporaryString name(ctx, *kFireworkFiles[N]);
    CallEntry<&fireworks::FireworkSettingsBuild>(ctx, image::kFireworkSettingsBuildEntry,
                                                 fireworks::FireworkSettingsAddress(N), name.address());
  }
  AtExitNothing(ctx);
}

void ConstructColourTable(rex::PPCContext& ctx) {
  {
    // As with the firework settings, the name lives only for the load. The loaded table itself
    // stays until ExitColourTable frees it through the matching block-file call.
    TemporaryString name(ctx, image::kColourTableDataFile);
    rex::Call(ctx, image::Read(image::kBlockFileLoadEntry), image::Read(image::kColourTable), name.address(), 16u,
              5u);
  }
  AtExitRow(ctx, 22);
}

void ConstructGame(rex::PPCContext& ctx) {
  // Through the table entry, where the edition's aspect override stands.
  CallEntry<&GameConstruct>(ctx, image::kGameConstruct, image::Read(image::kGame));
  AtExitRow(ctx, 23);
}

void ConstructGameSetup(rex::PPCContext& ctx) {
  // This is row 24, which registers no exit function, so the row is absent from kExitFunctions as
  // well.
  CallEntry<&GameSetupConstruct>(ctx, image::kGameSetupConstructEntry, image::Read(image::kGameSetup));
}

void ConstructElementTypes(rex::PPCContext& ctx) {
  CallEntry<&ui::RegisterElementTypes>(ctx, image::kRegisterElementTypesEntry,
                                       image::Read(image::kElementTypeRegistry));
  AtExitRow(ctx, 25);
}

void ConstructTextObjects(rex::PPCContext& ctx) {
  CallEntry<&ui::TextObjectsStaticInit>(ctx, image::kTextObjectsStaticInitEntry, image::Read(image::kFont));
  AtExitRow(ctx, 26);
}

// For rows whose object gets no construction work here but still has something to give up at exit.
// Keeping them as rows preserves their place in the reverse exit order.
template <uint32_t Row>
void RegisterExitOnly(rex::PPCContext& ctx) {
  AtExitRow(ctx, Row);
}

void ConstructStringPoolLock(rex::PPCContext& ctx) {
  // The lock is initialised before later rows run. Its exit entry is the shared empty function, so
  // nothing is undone for it.
  console::RtlInitializeCriticalSection(ctx, image::Read(image::kStringPoolLock));
  AtExitNothing(ctx);
}

void ConstructScriptStateHolder(rex::PPCContext& ctx) {
  // The holder is one guest block with the stream, the entries word and a name at fixed offsets;
  // ExitScriptStateHolder uses the same offsets to take it apart.
  uint32_t holder = image::Read(image::kScriptStateHolderGlobal);
  CallEntry<&script::ZStreamConstruct>(ctx, image::kZStreamConstructEntry, holder + script::kHolderStream);
  ctx.memory->Write<uint32_t>(holder + script::kHolderEntries, 0);
  AtExitRow(ctx, 29);
}

void ConstructSpritePool(rex::PPCContext& ctx) {
  CallEntry<&ui::UiSpritePoolInit>(ctx, image::kUiSpritePoolInitEntry, image::Read(image::kUiSpritePoolGlobal));
  AtExitRow(ctx, 30);
}

void ConstructQuadList(rex::PPCContext& ctx) {
  CallEntry<&ui::UiQuadListInit>(ctx, image::kUiQuadListInitEntry, image::Read(image::kUiQuadListGlobal));
  AtExitRow(ctx, 32);
}

template <uint32_t Row>
void ConstructPackedResource(rex::PPCContext& ctx) {
  // Row 34 selects bundle A and any other value selects bundle B; the object table uses only 34
  // and 37. ExitPackedResource makes the same choice, and the two must stay in step or a bundle
  // would be released under the other's row.
  const image::Address& bundle = Row == 34 ? image::kPackedResourceAGlobal : image::kPackedResourceBGlobal;
  CallEntry<&render::PackedResourceConstruct>(ctx, image::kPackedResourceConstructEntry, image::Read(bundle));
  AtExitRow(ctx, Row);
}

void ConstructRenderGlobals(rex::PPCContext& ctx) {
  CallEntry<&render::RenderGlobalsConstruct>(ctx, image::kRenderGlobalsConstructEntry,
                                             image::Read(image::kRenderConfigGlobal));
}

void ConstructColourVector(rex::PPCContext& ctx) {
  // The start value is read through guest memory rather than being a constant here, so memory has
  // to be prepared before this row runs.
  float cleared = image::Read(*ctx.memory, image::kClearedFieldFloat);
  uint32_t vector = image::Read(image::kRendererColourVectorGlobal);
  // Four consecutive floats, at offsets 0, 4, 8 and 12, receive the same value.
  for (uint32_t i = 0; i < 4; ++i) ctx.memory->Write<float>(vector + 4 * i, cleared);
}

// Rows 68 to 71 belong to the platform's libraries, which keep their own
// statics here.
void ConstructPlatformStatics(rex::PPCContext&) {}

// Row 72 fills in the type record, and row 73 then hands that record's address to the node
// registration, so the two rows must keep this order.
void ConstructModuleType(rex::PPCContext& ctx) {
  CallEntry<&objects::ModuleInitDescriptor>(ctx, image::kModuleInitDescriptorEntry,
                                            image::Read(image::kModuleTypeRecordGlobal), objects::kModuleId);
}

void ConstructModuleNode(rex::PPCContext& ctx) {
  CallEntry<&objects::ModuleRegisterNode>(ctx, image::kModuleRegisterNodeEntry,
                                          image::Read(image::kModuleTypeNodeGlobal),
                                          image::Read(image::kModuleTypeRecordGlobal));
}

// --- Exit functions --------------------------------------------------------

void ExitSongCatalogue(rex::PPCContext& ctx) {
  uint32_t catalogue = image::Read(image::kSongCatalogue);
  // The catalogue begins with three lists laid end to end, destroyed from last to first. The
  // counter is signed so that the loop can end below zero; an unsigned one would wrap and never
  // stop.
  for (int list = 2; list >= 0; --list) {
    console::ListDestroy(ctx, catalogue + uint32_t(list) * sizeof(console::PlatformList));
  }
}
void ExitColourTable(rex::PPCContext& ctx) {
  rex::Call(ctx, image::Read(image::kBlockFileFreeEntry), image::Read(image::kColourTable));
}
void ExitGame(rex::PPCContext& ctx) {
  // Only the song paths held by the game object are reset here; the object's memory is a fixed
  // global and is not freed.
  CallEntry<&gameplay::ResetSongPaths>(ctx, image::kResetSongPathsEntry, image::Read(image::kGame));
}
void ExitElementTypes(rex::PPCContext& ctx) {
  CallEntry<&ui::ElementListsDestroy>(ctx, image::kElementListsDestroyEntry, image::Read(image::kElementTypeRegistry));
}
void ExitTextObjects(rex::PPCContext& ctx) {
  CallEntry<&ui::TextTablesDestroy>(ctx, image::kTextTablesDestroyEntry, image::Read(image::kFont));
}
void ExitScreensHolder(rex::PPCContext& ctx) {
  CallEntry<&screens::ScreensStaticDestroy>(ctx, image::kScreensStaticDestroyEntry,
                                            image::Read(image::kScreensTextLinesGlobal));
}
void ExitScriptStateHolder(rex::PPCContext& ctx) {
  uint32_t holder = image::Read(image::kScriptStateHolderGlobal);
  // Takes apart the stream built by row 29 and then the holder's name string. The entries word is
  // a plain number and needs no teardown.
  CallEntry<&script::ZStreamDestroy>(ctx, image::kZStreamDestroyEntry, holder + script::kHolderStream);
  console::StringDestroy(ctx, holder + script::kHolderName);
}
// The argument is the address of the field that holds the array, not the array's own address.
// Clearing the field afterwards keeps a later read from finding the freed array.
void DeleteArrayAt(rex::PPCContext& ctx, uint32_t pointer) {
  uint32_t array = ctx.memory->Read<uint32_t>(pointer);
  console::OperatorDeleteArray(ctx, array);
  ctx.memory->Write<uint32_t>(pointer, 0);
}
void ExitSpritePool(rex::PPCContext& ctx) {
  // The pool record stays in place; only the array its field points to is freed.
  DeleteArrayAt(ctx, image::Read(image::kUiSpritePoolGlobal) + ui::kUiSpritePoolArray);
}
void ExitUiRoot(rex::PPCContext& ctx) {
  uint32_t root = image::Read(image::kUiRootGlobal);
  console::StringDestroy(ctx, root + ui::kUiRootPendingScreen);
  console::StringDestroy(ctx, root + ui::kUiRootPendingScript);
}
void ExitQuadList(rex::PPCContext& ctx) {
  DeleteArrayAt(ctx, image::Read(image::kUiQuadListGlobal) + ui::kUiQuadListArray);
}
// Serves row 33, listed as the second interface record in the object table. The offsets come from
// the ScreenManager layout, so moving its fields moves these addresses too.
void ExitScreenNames(rex::PPCContext& ctx) {
  uint32_t manager = image::Read(image::kScreenManager);
  console::StringDestroy(ctx, manager + offsetof(ui::ScreenManager, currentScreen));
  console::StringDestroy(ctx, manager + offsetof(ui::ScreenManager, pendingScreen));
}
template <uint32_t Row>
void ExitPackedResource(rex::PPCContext& ctx) {
  const image::Address& bundle = Row == 34 ? image::kPackedResourceAGlobal : image::kPackedResourceBGlobal;
  CallEntry<&render::PackedResourceReleaseThunk>(ctx, image::kPackedResourceReleaseThunkEntry, image::Read(bundle));
}
void ExitNotifyListener(rex::PPCContext& ctx) {
  CallEntry<&script::NotifyListenerDestroy>(ctx, image::kNotifyListenerDestroyEntry,
                                            image::Read(image::kNotifyListenerGlobal));
}
// Here the global itself is the pointer field, so no member offset is added, unlike in the sprite
// pool and the quad list.
void ExitRendererArray(rex::PPCContext& ctx) { DeleteArrayAt(ctx, image::Read(image::kRendererArrayGlobal)); }

// Rows 40 to 67: shader set slot Row - 40.
template <uint32_t Row>
void ExitShaderSet(rex::PPCContext& ctx) {
  // Row 40 gives slot 0, and row 42 gives the address two ShaderSet sizes past the base. A row
  // below 40 would wrap the unsigned subtraction.
  uint32_t slot = image::Read(image::kShaderSetSlots) + (Row - 40) * sizeof(render::ShaderSet);
  // The set is copied to the host first, so the loop works from its own handles and not from guest
  // memory while resources are being released.
  const render::ShaderSet set = *ctx.memory->View<render::ShaderSet>(slot);
  for (uint32_t handle : {uint32_t(set.declaration), uint32_t(set.vertexShader), uint32_t(set.pixelShader)}) {
    // A zero handle means that part of the set was not created, so a slot that was never filled
    // passes through without any release.
    if (handle != 0) console::GfxResourceRelease(ctx, handle);
  }
}

// Pairs a row with its host function. The guest address is left to ExitFunctionAddress, so
// registration and AtExitRow share one formula.
struct ExitFunction {
  uint32_t row;
  rex::PPCFunc* function;
};

// The sequence counts from 0, so adding 40 turns a slot number into its row; slot 27 becomes row
// 67. The constructors only register the exit function.
template <uint32_t... Rows>
constexpr auto ShaderSetRows(std::integer_sequence<uint32_t, Rows...>) {
  return std::array<GlobalObject, sizeof...(Rows)>{
      GlobalObject{"ShaderSet slot", &RegisterExitOnly<40 + Rows>}...};
}
template <uint32_t... Rows>
constexpr auto ShaderSetExits(std::integer_sequence<uint32_t, Rows...>) {
  // An exit function gets no argument naming its slot, so each slot needs its own instantiation
  // and its own address. The 40 must match the one in ShaderSetRows and ExitShaderSet.
  return std::array<ExitFunction, sizeof...(Rows)>{
      ExitFunction{40 + Rows, &rex::Thunk<&ExitShaderSet<40 + Rows>>}...};
}
template <uint32_t... N>
constexpr auto FireworkRows(std::integer_sequence<uint32_t, N...>) {
  return std::array<GlobalObject, sizeof...(N)>{GlobalObject{"FireworkSettings", &ConstructFireworkSettings<N>}...};
}

// Joins the arrays at compile time in argument order. The result's length is the sum of the parts'
// lengths, so at least one part is needed, and T must be default constructible because the result
// is first filled with empty values.
template <typename T, size_t... Sizes>
constexpr auto Concat(const std::array<T, Sizes>&... parts) {
  std::array<T, (Sizes + ...)> all{};
  // The running offset marks where the next part begins: with parts of 3 and 18 entries, the third
  // part starts at index 21. The comma fold guarantees that the parts are handled from left to
  // right.
  size_t i = 0;
  ((std::copy(parts.begin(), parts.end(), all.begin() + i), i += parts.size()), ...);
  return all;
}

// An entry's row is its index plus one, and nothing stores it, so position matters. The blocks
// cover rows 1 to 3, 4 to 21, 22 to 39, 40 to 67 and 68 to 73. Inserting or moving an entry shifts
// the rows after it, while the row numbers written in constructors, template arguments and
// kExitFunctions stay as they were.
constexpr auto kGlobalObjects = Concat(
    std::array<GlobalObject, 3>{{{"SongCatalogue", &ConstructSongCatalogue},
                                 {"ProgressRecord numbers", &ConstructProgressNumbers},
                                 {"ProgressRecord defaults", &ConstructProgressDefaults}}},
    FireworkRows(std::make_integer_sequence<uint32_t, fireworks::kFireworkSettingsCount>{}),
    std::array<GlobalObject, 18>{{{"ColourTable", &ConstructColourTable},
                                  {"Game", &ConstructGame},
                                  {"GameSetup", &ConstructGameSetup},
                                  {"ElementTypeRegistry", &ConstructElementTypes},
                                  {"text objects", &ConstructTextObjects},
                                  {"screens text-lines holder", &RegisterExitOnly<27>},
                                  {"StringPoolLock", &ConstructStringPoolLock},
                                  {"ScriptStateHolder", &ConstructScriptStateHolder},
                                  {"interface sprite pool", &ConstructSpritePool},
                                  {"UiRoot", &RegisterExitOnly<31>},
                                  {"UiQuadList", &ConstructQuadList},
                                  {"second interface record", &RegisterExitOnly<33>},
                                  {"first PackedResource", &ConstructPackedResource<34>},
                                  {"NotifyListener", &RegisterExitOnly<35>},
                                  {"renderer array", &RegisterExitOnly<36>},
                                  {"second PackedResource", &ConstructPackedResource<37>},
                                  {"renderer global tables", &ConstructRenderGlobals},
                                  {"renderer second colour vector", &ConstructColourVector}}},
    ShaderSetRows(std::make_integer_sequence<uint32_t, render::kShaderSetCount>{}),
    std::array<GlobalObject, 6>{{{"platform statics", &ConstructPlatformStatics},
                                 {"platform statics", &ConstructPlatformStatics},
                                 {"platform statics", &ConstructPlatformStatics},
                                 {"platform statics", &ConstructPlatformStatics},
                                 {"object module type record", &ConstructModuleType},
                                 {"object module node", &ConstructModuleNode}}});
// Catches a wrong number of entries, 3 + 18 + 18 + 28 + 6, but not two entries that have changed
// places.
static_assert(kGlobalObjects.size() == 73);

// Only rows with real teardown work stand here. The others either register the shared empty
// function, as rows 4 to 21 and 28 do, or register nothing. The order of this list does not set
// the order of teardown, since it is only used to place functions at their addresses.
constexpr auto kExitFunctions = Concat(
    std::array<ExitFunction, 15>{{{1, &rex::Thunk<&ExitSongCatalogue>},
                                  {22, &rex::Thunk<&ExitColourTable>},
                                  {23, &rex::Thunk<&ExitGame>},
                                  {25, &rex::Thunk<&ExitElementTypes>},
                                  {26, &rex::Thunk<&ExitTextObjects>},
                                  {27, &rex::Thunk<&ExitScreensHolder>},
                                  {29, &rex::Thunk<&ExitScriptStateHolder>},
                                  {30, &rex::Thunk<&ExitSpritePool>},
                                  {31, &rex::Thunk<&ExitUiRoot>},
                                  {32, &rex::Thunk<&ExitQuadList>},
                                  {33, &rex::Thunk<&ExitScreenNames>},
                                  {34, &rex::Thunk<&ExitPackedResource<34>>},
                                  {35, &rex::Thunk<&ExitNotifyListener>},
                                  {36, &rex::Thunk<&ExitRendererArray>},
                                  {37, &rex::Thunk<&ExitPackedResource<37>>}}},
    ShaderSetExits(std::make_integer_sequence<uint32_t, render::kShaderSetCount>{}));

}  // namespace

// One byte more than the text is reserved for the terminating zero, so an empty text still takes
// one byte. The scope is a member, so the address is valid only while this object lives.
GuestText::GuestText(rex::PPCContext& ctx, std::string_view text) : scope_(ctx, uint32_t(text.size()) + 1) {
  ctx.memory->WriteCString(scope_.address(), text);
}

uint32_t MainThreadId(const rex::Memory& memory) {
  // The registry gives the address of the global, and the id is then read from guest memory on
  // each call, so a later change to it is seen.
  return memory.Read<uint32_t>(image::Read(image::kMainThreadIdGlobal));
}

// Stands at the debug print's guest address, so debug prints and the exit entries from
// AtExitNothing both end here. It ignores whatever arguments the context carries.
void GameEmptyFunction(rex::PPCContext&) {}

// Relaxed order is enough because the number stands alone: a reader gets a whole value, but must
// not take it as a sign that other data is ready.
void SetFrameLimit(uint64_t frames) { g_frame_limit.store(frames, std::memory_order_relaxed); }
uint64_t FrameLimit() { return g_frame_limit.load(std::memory_order_relaxed); }

// The span views a constant table with static lifetime, so callers may keep it.
std::span<const GlobalObject> GlobalObjects() { return kGlobalObjects; }

void RunGlobalConstructors(rex::PPCContext& ctx) {
  // Must run once per process: a second pass would construct the objects again over live ones and
  // add their exit functions to the list a second time.
  for (const GlobalObject& object : kGlobalObjects) object.construct(ctx);
}

void GameProcessMain(rex::PPCContext& ctx) {
  // Memory comes first because the constructors write straight into the guest globals.
  PrepareCoreMemory(*ctx.memory);
  RunGlobalConstructors(ctx);
  GameMain(ctx);
  // Reached only when GameMain returns. The exit list works backwards, so row 67's shader set goes
  // before row 37's packed resource, and the song catalogue of row 1 goes last among the rows
  // here.
  console::RunExitList(ctx);
}

void PrepareCoreMemory(rex::Memory& memory) {
  // The region has to be committed before the variables are laid in it, and both steps come before
  // the writes below.
  image::CommitChosenRegion(memory);
  image::LayChosenVariables(memory);
  // The view points into guest memory, so these assignments set the game's own display size,
  // starting from the image's initial width and height.
  DisplaySize* size = memory.View<DisplaySize>(image::Read(image::kDisplaySizeGlobal));
  size->width = image::Read(memory, image::kDisplayInitialWidth);
  size->height = image::Read(memory, image::kDisplayInitialHeight);
  // Uses the kernel's form that takes memory, since no thread context is passed in here. The lock
  // is thus ready before any constructor or GameMain runs.
  rex::kernel::RtlInitializeCriticalSection(memory, image::Read(image::kLoadingLockGlobal));
  gameplay::PrepareGameplayMemory(memory);
}

// Binds guest addresses to host functions, so that calls made through an address, such as
// CallEntry<&GameConstruct> in ConstructGame, find their target in the table.
void RegisterCoreFunctions(rex::FunctionTable& table) {
  RegisterEntry<&GameConstruct>(table, image::kGameConstruct);
  RegisterEntry<&StartMode>(table, image::kStartMode);
  RegisterEntry<&FrameTick>(table, image::kFrameTick);
  // This one entry also covers the exit registrations made by AtExitNothing, which is why no empty
  // functions appear in kExitFunctions.
  RegisterEntry<&GameEmptyFunction>(table, image::kGameDebugPrint);
  RegisterEntry<&LoadingThreadMain>(table, image::kLoadingThreadMainEntry);
  RegisterEntry<&ThreadTrampoline>(table, image::kThreadTrampolineEntry);
  RegisterEntry<&DirtyDiscThread>(table, image::kDirtyDiscThreadEntry);
  RegisterEntry<&RaiseFatalError>(table, image::kRaiseFatalErrorEntry);
  RegisterEntry<&FatalDiscError>(table, image::kFatalDiscErrorEntry);
  RegisterEntry<&StartWorkerThread>(table, image::kStartWorkerThreadEntry);
  RegisterEntry<&ReleaseFinishedThread>(table, image::kReleaseFinishedThreadEntry);
  RegisterEntry<&PrepareTitleLaunch>(table, image::kPrepareTitleLaunchEntry);
  RegisterEntry<&SortSceneSprites>(table, image::kSortSceneSpritesEntry);
  RegisterEntry<&CameraRecordInit>(table, image::kCameraRecordInitEntry);
  RegisterEntry<&GameSetupConstruct>(table, image::kGameSetupConstructEntry);
  RegisterEntry<&PlayerSlotAt>(table, image::kPlayerSlotAtEntry);
  RegisterEntry<&SetupPairEntryAt>(table, image::kSetupPairEntryAtEntry);
  RegisterEntry<&SetupPlayerWordAt>(table, image::kSetupPlayerWordAtEntry);
  RegisterEntry<&PlayerSlotSetFlag>(table, image::kPlayerSlotSetFlagEntry);
  RegisterEntry<&PlayerSlotGetFlag>(table, image::kPlayerSlotGetFlagEntry);
  RegisterEntry<&PlayerSlotOption>(table, image::kPlayerSlotOptionEntry);
  RegisterEntry<&PlayerOptionByIndex>(table, image::kPlayerOptionByIndexEntry);
  RegisterEntry<&PlayerSlotTableValue>(table, image::kPlayerSlotTableValueEntry);
  RegisterEntry<&ResetPlayerSlot>(table, image::kResetPlayerSlotEntry);
  RegisterEntry<&StopPlayerSlotCue>(table, image::kStopPlayerSlotCueEntry);
  RegisterEntry<&GameSetupSelectMode0>(table, image::kGameSetupSelectMode0Entry);
  RegisterEntry<&GameSetupSelectMode1>(table, image::kGameSetupSelectMode1Entry);
  RegisterEntry<&GameSetupSelectMode2>(table, image::kGameSetupSelectMode2Entry);
  RegisterEntry<&GameSetupSelectMode3>(table, image::kGameSetupSelectMode3Entry);
  RegisterEntry<&GameSetupSelectTwoPlayer0>(table, image::kGameSetupSelectTwoPlayer0Entry);
  RegisterEntry<&GameSetupSelectTwoPlayer1>(table, image::kGameSetupSelectTwoPlayer1Entry);
  RegisterEntry<&GameSetupSelectVisualizerA>(table, image::kGameSetupSelectVisualizerAEntry);
  RegisterEntry<&GameSetupSelectVisualizerB>(table, image::kGameSetupSelectVisualizerBEntry);
  RegisterEntry<&StartPlayFromMenu>(table, image::kStartPlayFromMenuEntry);
  RegisterEntry<&ReturnToFrontEnd>(table, image::kReturnToFrontEndEntry);
  RegisterEntry<&SelectTrackMusic>(table, image::kSelectTrackMusicEntry);
  // The process entry is itself reached by address, so it belongs in the table along with the
  // functions it goes on to call.
  RegisterEntry<&GameProcessMain>(table, image::kGameProcessEntry);
  // Uses the same address formula as AtExitRow, so what a constructor registered is what the exit
  // list finds: row 23 puts ExitGame at base + 88.
  for (const ExitFunction& exit : kExitFunctions) table.Register(ExitFunctionAddress(exit.row), exit.function);
}

// Fills one shared table for all subsystems. The constructors here already call into ui, script,
// render, fireworks and objects by address, so the core's functions alone are not enough to run
// GameProcessMain.
void RegisterGuestFunctions(rex::FunctionTable& table) {
  RegisterCoreFunctions(table);
  RegisterCoreDataFunctions(table);
  render::RegisterRenderServices(table);
  scene::RegisterSceneServices(table);
  gameplay::RegisterGameplayServices(table);
  fireworks::RegisterFireworksServices(table);
  sound::RegisterSoundServices(table);
  ui::RegisterUiServices(table);
  screens::RegisterScreensServices(table);
  script::RegisterScriptServices(table);
  objects::RegisterObjectsServices(table);
}

}  // namespace zt::guest::core

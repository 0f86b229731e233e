// The global constructors in their fixed order, the exit functions in the
// reverse order of their registration, a colour table that cannot be read,
// and the whole process entry with the real event handshake.
#include <chrono>
#include <thread>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/progress.h"
#include "game/guest/objects/type_record.h"
#include "game/guest/render/generated_textures.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

// Runs the global constructors, the exit list and the whole process entry, then checks the order
// of the calls and what they leave in guest memory. The tests of order log the constructors and
// exit functions instead of running them; the later ones hold back the data-file loaders, so that
// real objects are built, linked and released. The constructors have to run before the exit list,
// because their registrations fill it. Exit functions are addressed by row, counted from 1 in
// steps of 4 bytes, so row 23 lies 88 bytes after row 1.
uint32_t ExitFunction(uint32_t row) { return image::Read(image::kGlobalExitFunctions) + 4 * (row - 1); }

class GlobalObjectsTest : public CoreTest {
 protected:
  // Every owner's constructor and every exit function, recorded.
  void RecordOwners() {
    RecordAll({&image::kSongCatalogueConstructEntry, &image::kResetProgressRecordEntry, &image::kGameConstruct,
               &image::kGameSetupConstructEntry, &image::kRegisterElementTypesEntry,
               &image::kTextObjectsStaticInitEntry, &image::kZStreamConstructEntry, &image::kUiSpritePoolInitEntry,
               &image::kUiQuadListInitEntry, &image::kRenderGlobalsConstructEntry,
               &image::kModuleRegisterNodeEntry});
    // r3 is the record to build and r4 the guest string with its file name. The counter gives both
    // place and order: the third call must get the base plus 416, so a skipped or swapped record
    // fails here.
    Record(image::kFireworkSettingsBuildEntry, [this](rex::PPCContext& c) {
      uint32_t name = uint32_t(c.r[4]);
      // A text this long owns a heap block that its caller has to free, which is what gives the
      // live block count in the order test its meaning.
      EXPECT_GT(memory().View<console::PlatformString>(name)->capacity, 15u);  // a heap text
      EXPECT_EQ(uint32_t(c.r[3]), fireworks_ + 208 * fireworks_built_++);
      log.Add(console::StringRead(memory(), name));
    });
    // Path, r5 and r6 are joined into one log entry, which the expected list has to match as a
    // whole.
    Record(image::kBlockFileLoadEntry, [this](rex::PPCContext& c) {
      EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kColourTable));
      log.Add(console::StringRead(memory(), uint32_t(c.r[4])) + " " + std::to_string(c.r[5]) + " " +
              std::to_string(c.r[6]));
    });
    // Both packed resources go through the same constructor, so r3 is what tells them apart in the
    // log.
    Record(image::kPackedResourceConstructEntry, [this](rex::PPCContext& c) {
      log.Add(c.r[3] == image::Read(image::kPackedResourceAGlobal) ? "first" : "second");
    });
    Record(image::kModuleInitDescriptorEntry, [this](rex::PPCContext& c) { log.Add("id " + std::to_string(c.r[4])); });
    // Rows that no test expects to run are recorded too, so a wrong registration shows up in the
    // log by its number.
    for (uint32_t row = 1; row <= 73; ++row) Record(ExitFunction(row), "exit " + std::to_string(row));
    // Several objects register this same address as their exit function, so the log shows how
    // often it ran but not for which object.
    Record(image::Read(image::kGameDebugPrint), "nothing");
  }

  uint32_t fireworks_ = image::Read(image::kFireworkSettingsGlobal);
  uint32_t fireworks_built_ = 0;
};

TEST_F(GlobalObjectsTest, ConstructionOrderAndReverseExitOrder) {
  RecordOwners();
  uint64_t live = memory().heap().live_blocks();
  core::RunGlobalConstructors(ctx());
  EXPECT_EQ(memory().heap().live_blocks(), live);  // the temporary strings were freed

  std::vector<std::string> expected = {"SongCatalogueConstruct", "ResetProgressRecord", "ResetProgressRecord"};
  // The expected file names come from the image's own value list, in list order, so the
  // constructors must build the records in that order too.
  for (const image::Value* v : image::All()) {
    if (v->role.starts_with("firework settings file ")) {
      expected.push_back("FireworkSettingsBuild");
      expected.push_back(std::string(v->text));
    }
  }
  for (const char* call : {"BlockFileLoad", "", "GameConstruct", "GameSetupConstruct", "RegisterElementTypes",
                           "TextObjectsStaticInit", "ZStreamConstruct", "UiSpritePoolInit", "UiQuadListInit",
                           "PackedResourceConstruct", "first", "PackedResourceConstruct", "second",
                           "RenderGlobalsConstruct", "ModuleInitDescriptor", "id 113", "ModuleRegisterNode"}) {
    // The colour table's entry is put together here because its file name has to be read from
    // guest memory; 16 and 5 are the r5 and r6 that the handler logs.
    expected.push_back(*call != 0 ? call : image::Read(memory(), image::kColourTableDataFile) + " 16 5");
  }
  EXPECT_EQ(log.calls(), expected);
  EXPECT_EQ(fireworks_built_, 18u);
  // ResetProgressRecord is only logged in this test, so the player number and the jobs address
  // must be written outside it.
  for (uint32_t player = 0; player < 2; ++player) {
    const auto* record = memory().View<core::ProgressRecord>(core::ProgressRecordAddress(player));
    EXPECT_EQ(record->playerNumber, player);
    EXPECT_EQ(record->jobs, image::Read(image::kProfileJobs));
  }

  log.Clear();
  console::RunExitList(ctx());
  expected.clear();
  // Exit functions run last registered first, hence the falling rows. The gaps in the lists that
  // follow matter as well: rows 38 and 39, for example, must not appear.
  for (uint32_t row = 67; row >= 40; --row) expected.push_back("exit " + std::to_string(row));
  for (uint32_t row : {37, 36, 35, 34, 33, 32, 31, 30, 29}) expected.push_back("exit " + std::to_string(row));
  expected.push_back("nothing");  // StringPoolLock
  for (uint32_t row : {27, 26, 25, 23, 22}) expected.push_back("exit " + std::to_string(row));
  for (int i = 0; i < 18; ++i) expected.push_back("nothing");  // the firework settings, 17 first
  expected.push_back("exit 1");
  EXPECT_EQ(log.calls(), expected);
  // Running the list also empties it.
  EXPECT_EQ(console::platform().exit_function_count(), 0u);
}

TEST_F(GlobalObjectsTest, FireworkFilesAreNamedByTheImageAtTheGamesPlaces) {
  // The names lie in the image at the game's known places, record 0 first.
  constexpr uint32_t kPlaces[18] = {0x82001F70, 0x82001F90, 0x82001FAC, 0x82001FCC, 0x82001FEC, 0x82002008,
                                    0x82002028, 0x82002044, 0x82002068, 0x82002088, 0x820020A8, 0x820020CC,
                                    0x820020F0, 0x82002114, 0x82002138, 0x8200215C, 0x82002180, 0x820021A8};
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 18; ++i) {
    // Each name takes 24 bytes with its terminator, and the closest two places are 28 bytes apart,
    // so no name overwrites the next. At 23 characters it is also long enough for the capacity
    // check in RecordOwners.
    names.push_back("game:\\Fireworks\\t" + std::to_string(10 + i) + ".ini");
    memory().WriteBytes(kPlaces[i], names.back().c_str(), uint32_t(names.back().size() + 1));
  }
  RecordOwners();
  core::RunGlobalConstructors(ctx());
  std::vector<std::string> opened;
  const std::vector<std::string> calls = log.calls();
  // A file name directly follows its call in the log. Comparing i + 1 with the size, rather than i
  // with size - 1, keeps an empty log from wrapping the unsigned bound.
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    if (calls[i] == "FireworkSettingsBuild") opened.push_back(calls[i + 1]);
  }
  EXPECT_EQ(opened, names);
}

TEST_F(GlobalObjectsTest, AColourTableThatCannotBeReadStopsOnTheCallingThread) {
  RecordOwners();
  std::vector<uint32_t> users;
  console::platform().set_dirty_disc_handler([&](uint32_t user) { users.push_back(user); });
  // This replaces the handler set by RecordOwners and goes straight to the fatal disc error, as a
  // failed read would.
  Record(image::kBlockFileLoadEntry, [](rex::PPCContext& c) { rex::Call(c, image::Read(image::kFatalDiscErrorEntry)); });
  EXPECT_EQ(core::MainThreadId(memory()), 0u);  // GameMain has not run
  // The thread's end arrives as a C++ exception, which is how it leaves the constructors midway.
  // GameConstruct comes after the colour table in the order, so its count must stay 0.
  EXPECT_THROW(core::RunGlobalConstructors(ctx()), rex::kernel::ThreadExit);
  EXPECT_EQ(users, std::vector<uint32_t>{0});
  EXPECT_EQ(log.count("GameConstruct"), 0u);
  EXPECT_TRUE(console::platform().gfx().calls().empty());  // no black frames: not the main thread
}

TEST_F(GlobalObjectsTest, ExitFunctionsReleaseWhatTheirObjectsHold) {
  // The data files are not here: their loaders stand aside.
  Record(image::kBlockFileLoadEntry);
  Record(image::kBlockFileFreeEntry);
  Record(image::kFireworkSettingsBuildEntry);
  core::RunGlobalConstructors(ctx());
  uint32_t slot = image::Read(image::kShaderSetSlots) + 5 * sizeof(render::ShaderSet);
  uint32_t declaration = console::GfxCreateBuffer(ctx(), 16, 0, 0);
  uint32_t pixel = console::GfxCreateBuffer(ctx(), 16, 0, 0);
  // The handles go in after the constructors and before the exit list, so the set's exit function
  // finds them. The word between them, at offset 4, is not written here.
  memory().Write<uint32_t>(slot, declaration);
  memory().Write<uint32_t>(slot + 8, pixel);
  // Dropping the two creation calls leaves just the exit functions' work in the graphics log.
  console::platform().gfx().Clear();
  uint64_t live = memory().heap().live_blocks();
  console::RunExitList(ctx());
  std::vector<uint64_t> released;
  for (const console::GfxCall& call : console::platform().gfx().calls()) {
    if (call.name == "GfxResourceRelease") released.push_back(call.ints[0]);
  }
  EXPECT_EQ(released, (std::vector<uint64_t>{declaration, pixel}));  // declaration first, no vertex shader
  EXPECT_LT(memory().heap().live_blocks(), live);  // the interface arrays and the catalogue's lists
  EXPECT_EQ(log.count("BlockFileFree"), 1u);
}

TEST_F(GlobalObjectsTest, TheObjectModuleTypeRecordAndNodeAreLinked) {
  // The data files are not here: their loaders stand aside.
  Record(image::kBlockFileLoadEntry);
  Record(image::kFireworkSettingsBuildEntry);
  const uint32_t record = image::Read(image::kModuleTypeRecordGlobal);
  const uint32_t node = image::Read(image::kModuleTypeNodeGlobal);
  // Filling both blocks with 0xFF first means that a zero found later was really written by the
  // constructors.
  memory().Fill(record, 0xFF, sizeof(objects::ModuleTypeRecord));
  memory().Fill(node, 0xFF, sizeof(objects::ModuleTypeNode));
  core::RunGlobalConstructors(ctx());
  std::vector<uint32_t> record_words, node_words;
  for (uint32_t i = 0; i < 10; ++i) record_words.push_back(memory().Read<uint32_t>(record + 4 * i));
  for (uint32_t i = 0; i < 5; ++i) node_words.push_back(memory().Read<uint32_t>(node + 4 * i));
  // This is 0x3880 | 0x400000 = 0x403880: the id sits from bit 7 upwards, with bit 22 set beside
  // it.
  const uint32_t descriptor = 113u << 7 | 1u << 22;
  // The link runs both ways: word 1 of the record holds the node, and word 4 of the node holds the
  // record.
  EXPECT_EQ(record_words, (std::vector<uint32_t>{0, node, descriptor, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(node_words, (std::vector<uint32_t>{0x80000000u, 0, 0, 0, record}));

  const uint32_t other = Block(sizeof(objects::ModuleTypeRecord));
  // The id is cut to seven bits: 241 is 128 + 113, so it gives the same descriptor as 113.
  objects::ModuleInitDescriptor(ctx(), other, 241);
  EXPECT_EQ(memory().Read<uint32_t>(other + 8), descriptor);
}

// The process entry on the game's main thread: global constructors, then
// GameMain with its loading thread, then frames through the real handshake
// of the frame tick, the particle worker, the spark workers and the render
// chain. Only the loaders of the game's data files stand aside.
TEST_F(GlobalObjectsTest, ProcessEntryLoadsAndRunsFrames) {
  for (const image::Address* loader :
       {&image::kBlockFileLoadEntry, &image::kBlockFileFreeEntry, &image::kLoadGameTexturesEntry,
        &image::kCreateGameVertexBuffersEntry, &image::kLoadGameShadersEntry, &image::kTextureHolderLoadEntry,
        &image::kInitGameSoundsEntry, &image::kLoadSongCatalogueEntry, &image::kLoadSongPath,
        &image::kFireworkSettingsBuildEntry, &image::kLoadUiResourceBundleEntry, &image::kLoadFontFileEntry,
        &image::kLoadStringsFileEntry, &image::kLoadTextLinesFileEntry}) {
    Record(*loader);
  }
  // No scene data here: of the renderer's start-up, only the generated
  // textures that every frame's pre-pass draws.
  Record(image::kInitRendererEntry, [](rex::PPCContext& c) {
    // The object is allocated on the guest heap and its address stored in the global through which
    // the frame code reaches it, so this must happen before the first frame.
    const uint32_t object = c.memory->heap().Allocate(sizeof(render::GeneratedTextures));
    c.memory->Write<uint32_t>(image::Read(image::kGeneratedTexturesPtr), render::CreateGeneratedTextures(c, object));
  });
  // The call is logged and then passed on to the real renderer, which lets the test count frames
  // that were truly drawn.
  Record(image::kRenderFrameEntry, [](rex::PPCContext& c) { render::RenderFrame(c); });
  // No sprite texture files here: a cleared scene state (r3 given back).
  Record(image::kSceneStateInitEntry,
         [this](rex::PPCContext& c) { memory().Fill(uint32_t(c.r[3]), 0, scene::kSceneStateSize); });
  // The limit must be set before the thread starts; it ends the frame loop, and without it the
  // join below would time out.
  core::SetFrameLimit(5);

  rex::kernel::ThreadParams params;
  params.name = "main";
  params.entry = image::Read(image::kGameProcessEntry);
  std::shared_ptr<rex::kernel::GuestThread> main;
  std::string error;
  ASSERT_NE(env().kernel().CreateThread(std::move(params), &error, &main), 0u) << error;
  // The bounded wait turns a stalled handshake into a failure instead of a hang. The checks below
  // read what the main thread wrote, so they need it to have ended.
  ASSERT_TRUE(main->Join(std::chrono::seconds(20)));
  EXPECT_EQ(log.count("RenderFrame"), 5u);
  const auto* game_object = memory().View<core::Game>(game());
  EXPECT_EQ(game_object->jobThread.state, core::kJobIdle);
  EXPECT_NE(game_object->sceneState, 0u);
  EXPECT_EQ(memory().View<core::GameSetup>(setup())->mode, uint32_t(core::kModeFrontEnd));
  EXPECT_EQ(core::MainThreadId(memory()), main->id());
}

}  // namespace
}  // namespace zt::guest::testing

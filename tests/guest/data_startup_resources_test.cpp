// The start-up resources: the quad's bytes, the declarations' elements, the
// shader and texture order with their fatal failures, the sound banks, the
// music stream's preparation and the online-user records.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/crt/platform_string.h"
#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/core/game.h"
#include "game/guest/core/startup_resources.h"
#include "game/guest/render/vertex_declarations.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/shaders/builtin_programs.h"
#include "game/guest/sound/music_stream_setup.h"
#include "game/guest/sound/sound_banks.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using core::Game;

// The tests run each start-up step against synthetic game files and recorders, then read the Game
// structure in guest memory to see what the step left there.
class StartupResourcesTest : public DataTest {
 protected:
  // A slot of 0 means that nothing was loaded into it, which the failure test uses to see how far
  // loading came.
  uint32_t Shader(core::LoadedShaderSlot slot) { return memory().View<Game>(game())->loadedShaders[slot]; }
  void WriteShaderFiles() {
    // Containers of each file's kind, as the synthetic copy holds them.
    for (const shaders::ShaderFileRole& role : shaders::ShaderFileRoles()) {
      const std::vector<uint8_t> bytes = shaders::ShaderFileContainer(role);
      // The path in the image starts with the six characters "game:\", which have no place in the
      // game folder, so substr(6) cuts them off.
      WriteGameFile(shaders::ShaderFilePath(role).substr(6),
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
  }
};

// The element's 12 bytes as they lie in console memory.
std::vector<uint8_t> Bytes(uint16_t stream, uint16_t offset, uint32_t type, uint8_t usage) {
  // Multi-byte values are written high byte first, as the console stores them: type 0x2A23B9
  // becomes 00 2A 23 B9. Two bytes of stream, two of offset, four of type and four single bytes
  // make the 12.
  return {uint8_t(stream >> 8), uint8_t(stream), uint8_t(offset >> 8), uint8_t(offset), uint8_t(type >> 24),
          uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type), 0, usage, 0, 0};
}

TEST_F(StartupResourcesTest, DeclarationElementsAreTheConsoleBytes) {
  auto flat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Copies the list raw instead of reading its fields, so a value stored in the host's byte order
  // would make the comparison fail.
  auto bytes_of = [](const core::ElementList& list) {
    std::vector<uint8_t> b(sizeof list);
    std::memcpy(b.data(), list.data(), sizeof list);
    return b;
  };
  // Both lists must close with this element; its stream 0xFF and all-ones type set it apart from
  // the real ones.
  const auto end = Bytes(0xFF, 0, 0xFFFFFFFF, 0);
  EXPECT_EQ(bytes_of(core::DeclarationAElements()),
            flat({Bytes(0, 0, 0x2A23B9, 0), Bytes(0, 12, 0x182886, 10), Bytes(0, 16, 0x2C23A5, 5), end}));
  // Declaration B shares its first two elements with A. Only the third, at offset 16, differs in
  // type and usage.
  EXPECT_EQ(bytes_of(core::DeclarationBElements()),
            flat({Bytes(0, 0, 0x2A23B9, 0), Bytes(0, 12, 0x182886, 10), Bytes(0, 16, 0x2C83A4, 4), end}));
}

TEST_F(StartupResourcesTest, TheQuadIsFourVerticesOfDeclarationA) {
  // Empties the recorder first, so that calls[0] is the first call made by
  // CreateGameVertexBuffers.
  console::platform().gfx().Clear();
  core::CreateGameVertexBuffers(ctx(), game());
  uint32_t buffer = memory().View<Game>(game())->quadBuffer;
  ASSERT_NE(buffer, 0u);
  auto calls = console::platform().gfx().Take();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "GfxCreateBuffer");
  // The first number is the size in bytes: four vertices of 24 bytes make 96.
  EXPECT_EQ(calls[0].ints, (std::vector<uint64_t>{96, 8, 1}));
  EXPECT_EQ(calls[1].name, "GfxLockBufferRange");
  EXPECT_EQ(calls[2].name, "GfxUnlockResource");

  const float a = image::Read(memory(), image::kQuadConstantA), b = image::Read(memory(), image::kQuadConstantB),
              c = image::Read(memory(), image::kQuadConstantC), z = image::Read(memory(), image::kProgressVolumeConstant);
  // Each row is one vertex: three floats at offsets 0, 4 and 8, then two at 16 and 20. The word at
  // offset 12 between them is the same for every vertex and is checked on its own.
  const float expected[4][5] = {{c, b, a, z, b}, {c, b, c, z, z}, {a, b, c, b, z}, {a, b, a, b, b}};
  uint32_t data = memory().View<console::GfxResource>(buffer)->data;
  for (uint32_t v = 0; v < 4; ++v) {
    // Vertices lie 24 bytes apart, so the last starts at 72 and ends at 96, the full buffer.
    uint32_t at = data + 24 * v;
    SCOPED_TRACE(v);
    EXPECT_EQ(memory().Read<float>(at + 0), expected[v][0]);
    EXPECT_EQ(memory().Read<float>(at + 4), expected[v][1]);
    EXPECT_EQ(memory().Read<float>(at + 8), expected[v][2]);
    EXPECT_EQ(memory().Read<uint32_t>(at + 12), 0xFFFFFFFFu);
    EXPECT_EQ(memory().Read<float>(at + 16), expected[v][3]);
    EXPECT_EQ(memory().Read<float>(at + 20), expected[v][4]);
  }
}

TEST_F(StartupResourcesTest, ShadersLoadInOrderAndBAndCShareTheirDeclaration) {
  WriteShaderFiles();
  // A recorder takes the place of the effects set-up, so this test covers only the loading and the
  // fact that the set-up is called once.
  Record(image::kInitGameEffectsEntry);
  core::LoadGameShaders(ctx(), game());
  EXPECT_EQ(log.calls(), std::vector<std::string>{"InitGameEffects"});
  for (uint32_t slot = 0; slot < 10; ++slot) EXPECT_NE(Shader(core::LoadedShaderSlot(slot)), 0u) << slot;
  // B and C must hold the same handle, so code that releases or replaces one of them also affects
  // the other.
  EXPECT_EQ(Shader(core::kDeclarationB), Shader(core::kDeclarationC));
  EXPECT_NE(Shader(core::kDeclarationA), Shader(core::kDeclarationB));
  EXPECT_EQ(dirty_disc.load(), 0);
}

TEST_F(StartupResourcesTest, AShaderFileThatDoesNotLoadIsFatal) {
  WriteShaderFiles();
  std::string missing = image::Read(memory(), image::kShaderFilePixelB1).substr(6);
  // The image's path uses backslashes. They become forward slashes so that the host's file system
  // finds the file to remove.
  std::replace(missing.begin(), missing.end(), '\\', '/');
  // Every file but this one stays in place, so the fatal error can only come from pixel shader B1.
  ASSERT_TRUE(std::filesystem::remove(game_folder / missing));
  std::vector<std::string> order;
  Record(image::kInitGameEffectsEntry, [&](rex::PPCContext&) { order.push_back("effects"); });
  ExpectFatal([&] { core::LoadGameShaders(ctx(), game()); });
  EXPECT_EQ(order, std::vector<std::string>{"effects"});  // the effects come before pixel shader B1
  // Vertex shader B is loaded before the missing file and keeps its handle. Pixel shader B2 comes
  // after it and stays 0, because the fatal error ends the loading.
  EXPECT_NE(Shader(core::kVertexShaderB), 0u);
  EXPECT_EQ(Shader(core::kPixelShaderB2), 0u);
}

TEST_F(StartupResourcesTest, TexturesLoadInOrderAndTheFirstMissingOneIsFatal) {
  // Only the first texture exists at this point, so the load must stop at the second and name that
  // file in its message.
  WriteGameTexture(image::Read(memory(), image::kGameTextureFile0).substr(6));
  console::platform().gfx().Clear();
  ExpectFatalNaming([&] { core::LoadGameTextures(ctx(), game()); },
                    image::Read(memory(), image::kGameTextureFile1) + " cannot be opened: no such file");
  EXPECT_NE(memory().View<Game>(game())->sceneTextures[0], 0u);
  EXPECT_EQ(console::platform().gfx().calls().size(), 2u);  // the third is never tried

  WriteGameTexture(image::Read(memory(), image::kGameTextureFile1).substr(6));
  WriteGameTexture(image::Read(memory(), image::kGameTextureFile2).substr(6));
  // With all three files there, the same call on the same Game runs to its end, so an aborted
  // attempt does not stop a later one.
  core::LoadGameTextures(ctx(), game());
  EXPECT_NE(memory().View<Game>(game())->sceneTextures[1], 0u);
  EXPECT_NE(memory().View<Game>(game())->overlayTexture, 0u);
}

TEST_F(StartupResourcesTest, EachBankNameGetsItsBankInTableOrder) {
  Record(image::kAudioClientCreateOnceEntry);
  std::vector<std::string> names;
  // Stands in for the bank look-up. It notes the name and returns 0x1000 plus the number of names
  // so far, so the first bank is 0x1001 and each handle shows its place in the order.
  Record(image::kGetSoundBankEntry, [&](rex::PPCContext& c) {
    names.push_back(Text(uint32_t(c.r[3])));
    c.r[3] = 0x1000 + names.size();
  });
  core::InitGameSounds(ctx(), game());
  // An ASSERT, because the loop below indexes `names` up to this count and would read past its end
  // if calls were missing.
  ASSERT_EQ(names.size(), image::kSoundBankCount);
  EXPECT_EQ(log.calls().front(), "AudioClientCreateOnce");
  for (uint32_t i = 0; i < image::kSoundBankCount; ++i) {
    EXPECT_EQ(names[i], image::Read(memory(), image::kSoundBankNames[i]));
    EXPECT_EQ(memory().View<Game>(game())->soundBanks[i], 0x1001 + i);
  }
}

TEST_F(StartupResourcesTest, TheMusicStreamIsPreparedEmpty) {
  uint32_t stream = Block(sizeof(sound::MusicStream));
  // The 0xAB fill makes every field non-zero, so a field that reads 0 afterwards was really
  // cleared.
  memory().Fill(stream, 0xAB, sizeof(sound::MusicStream));
  std::vector<std::string> order;
  Record(image::kCreateAudioEffectSlotsEntry, [&](rex::PPCContext& c) {
    order.push_back("slots");
    // The effect slots are part of the stream, so the call gets the address 268 bytes into it and
    // not a block of its own.
    EXPECT_EQ(uint32_t(c.r[3]), stream + 268);
  });
  Record(image::kMusicStreamResetEntry, [&](rex::PPCContext&) { order.push_back("reset"); });
  core::InitMusicOutput(ctx(), stream);
  // The slots must be made before the stream is reset.
  EXPECT_EQ(order, (std::vector<std::string>{"slots", "reset"}));
  const auto* s = memory().View<sound::MusicStream>(stream);
  EXPECT_EQ(s->voice, 0u);
  EXPECT_EQ(s->sampleData, 0u);
  EXPECT_EQ(s->bufferIndex, 0u);
  EXPECT_EQ(s->frequencyRatio, image::Read(memory(), image::kClearedFieldFloat));
  // Three strings, 28 bytes apart. They must come out as valid empty strings although their memory
  // held only the fill.
  for (uint32_t name : {100u, 128u, 156u}) EXPECT_EQ(console::StringRead(memory(), stream + name), "");
  EXPECT_EQ(s->loaded, 0xAB);  // the reset's business, recorded here
}

TEST_F(StartupResourcesTest, OnlineUserRecordsClearTheirFieldsAndKeepTheRest) {
  uint32_t records = Block(4 * 64);
  // All bits are set beforehand, so both the cleared bits and the kept ones can be seen.
  memory().Fill(records, 0xFF, 4 * 64);
  core::InitOnlineUserRecords(ctx(), records);
  for (uint32_t i = 0; i < 4; ++i) {
    const auto* r = memory().View<script::OnlineUserRecord>(records + 64 * i);
    EXPECT_EQ(r->xuid, 0u);
    EXPECT_EQ(r->name[0], 0);
    EXPECT_EQ(r->name[1], 0xFFFF);  // only the first 16-bit unit
    // Only some flag bits are cleared: 0xFFFF becoming 0x07FF loses the top five, and 0x1FFF in
    // flagsB below loses the top three.
    EXPECT_EQ(r->flagsA, 0x07FF);
    EXPECT_EQ(r->friendsOnly, 0);
    EXPECT_EQ(r->flagsB, 0x1FFF);
    EXPECT_EQ(r->signInSerial, 0u);
    EXPECT_EQ(r->state, 0u);
    EXPECT_EQ(r->userIndex, 0);
    EXPECT_EQ(r->pad46[0], 0xFF);
  }
}

}  // namespace
}  // namespace zt::guest::testing

/*
 * Makes the long-lived resources at startup and puts the core's data functions into the function
 * table. The functions take guest addresses and write what they obtain straight into the structure
 * there: the game object's texture, buffer, shader and sound bank fields, a music stream, or an
 * array of user records. The helpers in the unnamed namespace place a file name or element list on
 * the guest stack, call the loader with the address of the field to fill, and raise a fatal error
 * with that resource's own text. RegisterCoreDataFunctions must have filled the table before
 * loaders named by entry address can be called.
 */
#include "game/guest/core/startup_resources.h"

#include "console/crt/platform_string.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/catalogue_file.h"
#include "game/guest/core/content_scan.h"
#include "game/guest/core/fatal_text.h"
#include "game/guest/core/file_helpers.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/progress.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/shader_files.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/sound/music_stream_setup.h"
#include "game/guest/sound/song_info_file.h"
#include "game/guest/sound/sound_banks.h"
#include "game/guest/ui/strings_file.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::core {
namespace {

using render::VertexElement;

// The element offsets in the two lists below follow from these formats: three floats take 12 bytes
// and a 32-bit colour 4, so the third element starts at byte 16.
constexpr uint32_t kPosition3Floats = 0x2A23B9;
constexpr uint32_t kColour32 = 0x182886;
constexpr uint32_t kTexCoord2Floats = 0x2C23A5;
constexpr uint32_t kPointSize1Float = 0x2C83A4;
// The usages follow Direct3D 9's D3DDECLUSAGE numbering.
constexpr uint8_t kUsagePosition = 0, kUsagePointSize = 4, kUsageTexCoord = 5, kUsageColour = 10;

// The first field, the stream, is fixed at 0: all attributes of a vertex are interleaved in one
// buffer.
constexpr VertexElement Element(uint16_t offset, uint32_t type, uint8_t usage) {
  return VertexElement{0, offset, type, 0, usage, 0, 0};
}
// The terminator takes one of the four places in an ElementList, which leaves three for real
// elements.
constexpr VertexElement kEndElement{render::kEndElementStream, 0, 0xFFFFFFFF, 0, 0, 0, 0};

uint32_t Device(const rex::Memory& m) { return m.Read<uint32_t>(render::RenderDeviceAddress()); }

Game* GameAt(const rex::Memory& m, uint32_t game) { return m.View<Game>(game); }

// Gives the slot's address, not its contents, so that a loader can write the handle there. Each
// handle is 4 bytes: kVertexShaderB is slot 4 and lies 16 bytes into loadedShaders.
uint32_t LoadedShader(uint32_t game, LoadedShaderSlot slot) {
  return game + uint32_t(offsetof(Game, loadedShaders)) + 4 * slot;
}

// An element list on the guest stack for one call.
class ElementsOnStack {
 public:
  // Copies the list byte for byte, with no conversion of fields, so VertexElement must already
  // have the layout the guest code reads.
  ElementsOnStack(rex::PPCContext& ctx, const ElementList& list) : scope_(ctx, sizeof(ElementList)) {
    ctx.memory->WriteBytes(scope_.address(), list.data(), sizeof(ElementList));
  }
  uint32_t address() const { return scope_.address(); }

 private:
  // Holds the stack space for as long as this object lives; address() must not be used beyond
  // that.
  rex::StackScope scope_;
};

void Declaration(rex::PPCContext& ctx, uint32_t game, const ElementList& list, LoadedShaderSlot slot) {
  ElementsOnStack elements(ctx, list);
  rex::Call<uint32_t>(ctx, image::Read(image::kGetOrCreateVertexDeclarationEntry), Device(*ctx.memory),
                      elements.address(), LoadedShader(game, slot));
}

// The loader's entry is a parameter, so vertex and pixel shaders share this path. A negative
// result means failure, as with an HRESULT; zero and positive values pass.
void Shader(rex::PPCContext& ctx, uint32_t game, const image::Address& loader, const image::String& file,
            const image::String& failure, LoadedShaderSlot slot) {
  GuestText name(ctx, image::Read(*ctx.memory, file));
  int32_t result = rex::Call<int32_t>(ctx, image::Read(loader), name.address(), LoadedShader(game, slot));
  if (result < 0) RaiseFatalError(ctx, failure);
}

// `out` is the guest address that receives the texture. Success here is exactly 0, unlike the sign
// test used for shaders.
void Texture(rex::PPCContext& ctx, uint32_t out, const image::String& file, const image::String& failure) {
  GuestText name(ctx, image::Read(*ctx.memory, file));
  if (console::TexLoadFromFile(ctx, Device(*ctx.memory), name.address(), out) != 0) {
    // Logged before the fatal error is raised, so the file's name and the loader's reason are on
    // record even if that call does not come back.
    LogDamagedFile(ctx.memory->ReadCString(name.address()), console::LastTextureLoadFailure());
    RaiseFatalError(ctx, failure);
  }
}

}  // namespace

// The two floats of the texture coordinate end at byte 24, which must stay equal to
// kQuadVertexSize: the quad buffer is written to this layout.
ElementList DeclarationAElements() {
  return {Element(0, kPosition3Floats, kUsagePosition), Element(12, kColour32, kUsageColour),
          Element(16, kTexCoord2Floats, kUsageTexCoord), kEndElement};
}

// The point size is a single float at byte 16, so a vertex's data ends at byte 20.
ElementList DeclarationBElements() {
  return {Element(0, kPosition3Floats, kUsagePosition), Element(12, kColour32, kUsageColour),
          Element(16, kPointSize1Float, kUsagePointSize), kEndElement};
}

void LoadGameTextures(rex::PPCContext& ctx, uint32_t game) {
  Texture(ctx, game + offsetof(Game, sceneTextures), image::kGameTextureFile0, image::kFatalGameTexture0);
  Texture(ctx, game + offsetof(Game, sceneTextures) + 4, image::kGameTextureFile1, image::kFatalGameTexture1);
  Texture(ctx, game + offsetof(Game, overlayTexture), image::kGameTextureFile2, image::kFatalGameTexture2);
}

void CreateGameVertexBuffers(rex::PPCContext& ctx, uint32_t game) {
  rex::Memory& m = *ctx.memory;
  uint32_t buffer = console::GfxCreateBuffer(ctx, kQuadBufferSize, kQuadBufferUsage, kQuadBufferFlags);
  // The view is taken after the call that creates the buffer, and the handle is stored before it
  // is tested.
  GameAt(m, game)->quadBuffer = buffer;
  if (buffer == 0) RaiseFatalError(ctx, image::kFatalQuadBuffer);
  const float a = image::Read(m, image::kQuadConstantA);
  const float b = image::Read(m, image::kQuadConstantB);
  const float c = image::Read(m, image::kQuadConstantC);
  const float z = image::Read(m, image::kProgressVolumeConstant);
  struct QuadVertex {
    float x, y, z, u, v;
  };
  // All four corners share y = b, so the quad lies in a plane of constant y. The corners run round
  // its edge, (c, a), (c, c), (a, c), (a, a) in x and z, with u and v going round in step;
  // swapping two rows would make the outline cross itself.
  const QuadVertex quad[4] = {{c, b, a, z, b}, {c, b, c, z, z}, {a, b, c, b, z}, {a, b, a, b, b}};
  uint32_t data = console::GfxLockBufferRange(ctx, buffer, 0, 0, 0);
  for (uint32_t i = 0; i < 4; ++i) {
    // Vertex 2 starts at byte 48, with its u at byte 64.
    uint32_t v = data + i * kQuadVertexSize;
    m.Write<float>(v + 0, quad[i].x);
    m.Write<float>(v + 4, quad[i].y);
    m.Write<float>(v + 8, quad[i].z);
    // White and opaque, so the colour leaves a texture unchanged when multiplied with it; with
    // every byte 0xFF the channel order does not matter.
    m.Write<uint32_t>(v + 12, 0xFFFFFFFF);
    m.Write<float>(v + 16, quad[i].u);
    m.Write<float>(v + 20, quad[i].v);
  }
  console::GfxUnlockResource(ctx, buffer);
}

void LoadGameShaders(rex::PPCContext& ctx, uint32_t game) {
  Declaration(ctx, game, DeclarationAElements(), kDeclarationA);
  Shader(ctx, game, image::kLoadVertexShaderFileEntry, image::kShaderFileVertexA, image::kFatalShaderVertexA,
         kVertexShaderA);
  Shader(ctx, game, image::kLoadPixelShaderFileEntry, image::kShaderFilePixelA, image::kFatalShaderPixelA,
         kPixelShaderA);
  Declaration(ctx, game, DeclarationBElements(), kDeclarationB);
  Shader(ctx, game, image::kLoadVertexShaderFileEntry, image::kShaderFileVertexB, image::kFatalShaderVertexB,
         kVertexShaderB);
  // Runs between group B's vertex and pixel shaders: slots 0 to 4 are filled by now, 5 to 9 are
  // not.
  rex::Call(ctx, image::Read(image::kInitGameEffectsEntry), 0u, 0u);
  Shader(ctx, game, image::kLoadPixelShaderFileEntry, image::kShaderFilePixelB1, image::kFatalShaderPixelB1,
         kPixelShaderB1);
  Shader(ctx, game, image::kLoadPixelShaderFileEntry, image::kShaderFilePixelB2, image::kFatalShaderPixelB2,
         kPixelShaderB2);
  // C has B's element list: the declaration cache gives B's declaration.
  Declaration(ctx, game, DeclarationBElements(), kDeclarationC);
  Shader(ctx, game, image::kLoadVertexShaderFileEntry, image::kShaderFileVertexC, image::kFatalShaderVertexC,
         kVertexShaderC);
  Shader(ctx, game, image::kLoadPixelShaderFileEntry, image::kShaderFilePixelC, image::kFatalShaderPixelC,
         kPixelShaderC);
}

void InitGameSounds(rex::PPCContext& ctx, uint32_t game) {
  // The client comes first, before any bank is asked for.
  rex::Call(ctx, image::Read(image::kAudioClientCreateOnceEntry));
  for (uint32_t i = 0; i < image::kSoundBankCount; ++i) {
    GuestText name(ctx, image::Read(*ctx.memory, image::kSoundBankNames[i]));
    uint32_t bank = rex::Call<uint32_t>(ctx, image::Read(image::kGetSoundBankEntry), name.address());
    // A bank has the same index here as its name has in kSoundBankNames, so reordering the names
    // changes which bank each index means.
    GameAt(*ctx.memory, game)->soundBanks[i] = bank;
  }
}

void InitMusicOutput(rex::PPCContext& ctx, uint32_t stream) {
  rex::Memory& m = *ctx.memory;
  sound::MusicStream* s = m.View<sound::MusicStream>(stream);
  s->voice = 0;
  s->sampleData = 0;
  console::StringInit(ctx, stream + offsetof(sound::MusicStream, name));
  console::StringInit(ctx, stream + offsetof(sound::MusicStream, fileName));
  console::StringInit(ctx, stream + offsetof(sound::MusicStream, folder));
  // The view is taken again after the string calls rather than carried across them.
  s = m.View<sound::MusicStream>(stream);
  s->frequencyRatio = image::Read(m, image::kClearedFieldFloat);
  s->bufferIndex = 0;
  rex::Call(ctx, image::Read(image::kCreateAudioEffectSlotsEntry), stream + uint32_t(offsetof(sound::MusicStream, effectSlots)));
  // The reset comes last, when the strings, the ratio and the effect slots have been set up.
  rex::Call(ctx, image::Read(image::kMusicStreamResetEntry), stream);
}

void InitOnlineUserRecords(rex::PPCContext& ctx, uint32_t records) {
  for (uint32_t i = 0; i < 4; ++i) {
    auto* r = ctx.memory->View<script::OnlineUserRecord>(records + i * uint32_t(sizeof(script::OnlineUserRecord)));
    r->xuid = 0;
    // Ending the string at its first character is enough to empty it; the bytes after it keep
    // their old contents.
    r->name[0] = 0;
    // Clears just the bits of the mask and leaves the others as they were. The cast is needed
    // because ~ and & widen 16-bit operands to int.
    r->flagsA = uint16_t(r->flagsA & ~script::kFlagsAFieldBits);
    r->friendsOnly = 0;
    r->flagsB = uint16_t(r->flagsB & ~script::kFlagsBFieldBits);
    r->signInSerial = 0;
    r->state = 0;
    r->userIndex = 0;
  }
}

void RegisterStartupResourceFunctions(rex::FunctionTable& table) {
  // Ties each entry address to its function through a thunk, so a call by that address arrives
  // here with its arguments unpacked.
  table.Register(image::Read(image::kLoadGameTexturesEntry), &rex::Thunk<&LoadGameTextures>);
  table.Register(image::Read(image::kCreateGameVertexBuffersEntry), &rex::Thunk<&CreateGameVertexBuffers>);
  table.Register(image::Read(image::kLoadGameShadersEntry), &rex::Thunk<&LoadGameShaders>);
  table.Register(image::Read(image::kInitGameSoundsEntry), &rex::Thunk<&InitGameSounds>);
  table.Register(image::Read(image::kInitMusicOutputEntry), &rex::Thunk<&InitMusicOutput>);
  table.Register(image::Read(image::kInitOnlineUserRecordsEntry), &rex::Thunk<&InitOnlineUserRecords>);
}

void RegisterCoreDataFunctions(rex::FunctionTable& table) {
  RegisterStartupResourceFunctions(table);
  RegisterFileHelperFunctions(table);
  RegisterCatalogueFunctions(table);
  RegisterCatalogueFileFunctions(table);
  RegisterContentScanFunctions(table);
  RegisterProgressFunctions(table);
  render::RegisterVertexDeclarationFunctions(table);
  render::RegisterShaderFileFunctions(table);
  sound::RegisterSoundBankFunctions(table);
  sound::RegisterMusicStreamSetupFunctions(table);
  sound::RegisterSongInfoFileFunctions(table);
  ui::RegisterStringsFileFunctions(table);
}

}  // namespace zt::guest::core

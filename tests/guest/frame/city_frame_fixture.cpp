/*
 * Brings the renderer up on a synthetic game copy, so that a test can draw whole frames and tell
 * which shader set each draw used. The constructor does the work in a fixed order: data files and
 * video mode, then the graphics device, the scene and renderer, and last the game object with its
 * flash list and events. It then indexes the shader sets by their pair of shader addresses. Frame
 * draws with that state, and SetOf looks a recorded draw up in the index.
 */
#include "tests/guest/frame/city_frame_fixture.h"

#include <string>

#include "console/gfx/gfx.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/startup_resources.h"
#include "game/guest/render/device_setup.h"
#include "game/guest/render/flash_list.h"
#include "game/guest/render/generated_textures.h"
#include "game/guest/render/packed_resource.h"
#include "game/guest/render/scene_pass.h"
#include "game/guest/render/scene_tables.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/render/shader_sets.h"
#include "runtime/rex/logging.h"
#include "tools/game_copy_writer.h"

namespace zt::guest::testing {

using rex::graphics::BindSlot;

SyntheticCityFrameTest::SyntheticCityFrameTest() {
  rex::RegisterLogCategory("core");
  std::string error;
  // EXPECT and not ASSERT, since a fatal assertion returns from its function and cannot be used in
  // a constructor.
  EXPECT_TRUE(tools::WriteSyntheticGameCopy(game_folder.path(), {}, &error)) << error;
  console::VideoModeInfo mode;
  mode.width = 1280;
  mode.height = 720;
  mode.widescreen = true;
  mode.high_definition = true;
  console::platform().set_video_mode(mode);
  render::InitGraphicsDevice(ctx());
  // Read only now, after the device has been set up; two further globals get the same address.
  const uint32_t device = Device();
  memory().Write<uint32_t>(image::Read(image::kRenderDeviceRefsGlobal), device);
  memory().Write<uint32_t>(image::Read(image::kSecondDeviceWord), device);
  render::PackedResourceConstruct(ctx(), image::Read(image::kSceneTextureBundle));
  render::ResetSceneData(ctx());
  render::InitRenderer(ctx());
  // The game object as the front end draws it: constructed, its shader
  // files loaded, the flash list made, the particle worker's events.
  core::GameConstruct(ctx(), game());
  core::LoadGameShaders(ctx(), game());
  const uint32_t flashes = Block(sizeof(render::FlashList));
  render::FlashListInit(ctx(), flashes, 8);
  memory().View<core::Game>(game())->flashList = flashes;
  // Frame signals one of these events through its stored handle, so the handles must exist before
  // the first frame.
  for (uint32_t id = 0; id < core::kGameEventCount; ++id) {
    memory().Write<uint32_t>(core::GameEventAddress(core::GameEventId(id)), console::SysCreateEvent(ctx(), 0, 0, 0, 0));
  }
  memory().Write<uint8_t>(image::Read(image::kParticleDrawsEnabled), 1);
  // The layers of the game's other subsystems draw nothing here.
  RecordAll({&image::kDrawSceneSpritesPassEntry, &image::kDrawRocketSpritesEntry, &image::kDrawRandomSpritesEntry,
             &image::kDrawSparkBuffersEntry, &image::kDrawHudListEntry, &image::kUiRenderPassEntryEntry});
  for (uint32_t n = 0; n < render::kShaderSetCount; ++n) {
    const render::ShaderSet* s = memory().View<render::ShaderSet>(render::ShaderSetSlot(n));
    // A set without a pixel shader stays out of the index. If two sets share a pair, the higher
    // number wins.
    if (s->pixelShader != 0) sets[{s->vertexShader, s->pixelShader}] = n;
  }
}

void SyntheticCityFrameTest::Frame() {
  // Signalled before the frame, as both run on this thread and nothing could send it once
  // RenderFrame has begun.
  console::SysSetEvent(ctx(), core::GameEventHandle(memory(), core::kParticlesReadyEvent));
  render::RenderFrame(ctx());
}

int SyntheticCityFrameTest::SetOf(const console::RecordedDraw& d) const {
  auto it = sets.find({d.Bound(BindSlot::kVertexShader).address, d.Bound(BindSlot::kPixelShader).address});
  return it != sets.end() ? int(it->second) : -1;
}

uint32_t SyntheticCityFrameTest::Device() const {
  // Two steps: the global holds the address of the RenderDevice object, and that object's field
  // holds the device.
  return memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
}

}  // namespace zt::guest::testing

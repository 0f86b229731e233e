// One frame of the render chain over a city of 2,000 static batches, each
// against its yardstick in the same run: the frame through the renderer,
// the state model and the OpenGL back-end, at a small target (320 x 180),
// finished each frame; against the same frame's draws, clears and resolves
// replayed straight to OpenGL from objects made once from the recorder's
// copy of that frame (target: at most 1.5 times); the synthetic copy's
// front-end frame at 1280 x 720 pass by pass, and a frame of play with
// live sparks drawn by the game's spark draw; and the same frame
// presented as the window presents it, with every effect on (the output
// effects and the fireworks' effects on the city and the water) against
// every one off (target: at most 1.3 times).
// Runs on SDL's offscreen driver (Mesa's software rasteriser).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "bench/gl_direct.h"
#include "bench/gl_replay.h"
#include "bench/spark_pool_fill.h"
#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/startup_resources.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/fireworks/spark_draw.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/render/device_setup.h"
#include "game/guest/render/flash_list.h"
#include "game/guest/render/packed_resource.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_tables.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_state.h"
#include "game/guest/shaders/builtin_shaders.h"
#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ui/presenter.h"
#include "tests/guest/data_fixture.h"
#include "tools/game_copy_writer.h"
#include "tools/scene_file_writer.h"
#include "tools/synthetic_city.h"

namespace {

using namespace zt;
namespace image = zt::guest::image;

constexpr int kBatches = 2000;
constexpr uint32_t kWidth = 320, kHeight = 180;

// The synthetic city with small facing quads added in front of the front
// end's camera (at the origin looking along +z) up to `kBatches` static
// batches, all inside the view. The quads are plain objects with the sky's
// texture, a list of their own; their centres are far enough along the view
// that the loader joins none of them into one batch.
tools::SceneFileSpec BusyCity() {
  tools::SceneFileSpec s = tools::SyntheticCity();
  const uint32_t tile = s.AddQuadMesh({0}, 4);
  // The city's own parts make 12 batches (the loader joins some of them).
  for (int n = 0; n < kBatches - 12; ++n) {
    const int i = n % 20, j = n / 20 % 10, k = n / 200;
    // Turned about x to face -z, as the city's facade is.
    tools::SceneMatrix m = tools::SceneTranslation(-76.0f + 8 * i, -36.0f + 8 * j, 160.0f + 16 * k);
    m[4 * 1 + 1] = 0, m[4 * 1 + 2] = -1;
    m[4 * 2 + 1] = 1, m[4 * 2 + 2] = 0;
    s.objects.push_back({"HOUSE_T" + std::to_string(n), tile, m});
  }
  return s;
}

// The renderer started over the busy city as the front end draws it: the
// game object with its shader files and flash list, the particle worker's
// events, and the other subsystems' layers standing in empty. `backend`
// (the recorder when null) takes the commands from the start, so that it
// sees every binding the state model makes once.
class CityFrame : public guest::testing::DataTest {
 public:
  // `busy`: the busy city at 320 x 180; else the synthetic copy's own city
  // at `width` x `height`, as its front end draws it. `sparks`: as many
  // live sparks and the game's own spark draw in place of its stand-in
  // (see LaySparks).
  explicit CityFrame(std::shared_ptr<rex::graphics::Backend> backend = nullptr, bool busy = true,
                     uint32_t width = kWidth, uint32_t height = kHeight, int32_t sparks = 0) {
    console::gfx_model().set_backend(std::move(backend));
    rex::StartEarlyLogging();
    rex::RegisterLogCategory("core");
    ok = tools::WriteSyntheticGameCopy(game_folder.path(), {}, &error);
    if (busy) {
      const std::vector<uint8_t> scene = tools::WriteSceneFile(BusyCity());
      WriteGameFile(std::string(image::kSceneDataFile.text).substr(6),
                    std::string_view(reinterpret_cast<const char*>(scene.data()), scene.size()));
    }
    console::VideoModeInfo mode;
    mode.width = width;
    mode.height = height;
    console::platform().set_video_mode(mode);
    guest::render::InitGraphicsDevice(ctx());
    const uint32_t device = Device();
    memory().Write<uint32_t>(image::Read(image::kRenderDeviceRefsGlobal), device);
    memory().Write<uint32_t>(image::Read(image::kSecondDeviceWord), device);
    guest::render::PackedResourceConstruct(ctx(), image::Read(image::kSceneTextureBundle));
    guest::render::ResetSceneData(ctx());
    guest::render::InitRenderer(ctx());
    guest::core::GameConstruct(ctx(), game());
    guest::core::LoadGameShaders(ctx(), game());
    const uint32_t flashes = Block(sizeof(guest::render::FlashList));
    guest::render::FlashListInit(ctx(), flashes, 8);
    memory().View<guest::core::Game>(game())->flashList = flashes;
    for (uint32_t id = 0; id < guest::core::kGameEventCount; ++id) {
      memory().Write<uint32_t>(guest::core::GameEventAddress(guest::core::GameEventId(id)),
                               console::SysCreateEvent(ctx(), 0, 0, 0, 0));
    }
    memory().Write<uint8_t>(image::Read(image::kParticleDrawsEnabled), 1);
    RecordAll({&image::kDrawSceneSpritesPassEntry, &image::kDrawRocketSpritesEntry, &image::kDrawRandomSpritesEntry,
               &image::kDrawHudListEntry, &image::kUiRenderPassEntryEntry});
    if (sparks == 0) RecordAll({&image::kDrawSparkBuffersEntry});
    console::platform().gfx().set_enabled(false);  // the call log is for tests
    if (sparks != 0) LaySparks(sparks);
    // The pre-render maps are drawn before the first frame, once.
    Frame();
  }
  ~CityFrame() override { console::gfx_model().set_backend(nullptr); }
  void TestBody() override {}

  void Frame() {
    console::SysSetEvent(ctx(), guest::core::GameEventHandle(memory(), guest::core::kParticlesReadyEvent));
    guest::render::RenderFrame(ctx());
    log.Clear();  // the stand-ins' calls
  }
  uint32_t Device() const {
    return memory().View<guest::render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
  }
  uint32_t Batches() const { return guest::render::Scene(memory())->drawCount; }
  // Six burst lights and a live flash in front of the camera (off, the
  // city's and the water's programs take them and add nothing).
  void LayFireworks() {
    rex::Memory& m = memory();
    auto* g = m.View<guest::core::Game>(game());
    if (g->sceneState == 0) g->sceneState = Block(sizeof(guest::scene::SceneState));
    auto& scene = *m.View<guest::scene::SceneState>(g->sceneState);
    scene.burstLightCount = guest::scene::kBurstLightSlots;
    for (uint32_t i = 0; i < guest::scene::kBurstLightSlots; ++i) {
      guest::scene::BurstLight& l = scene.burstLights[i];
      const float p[3] = {-60.0f + 24.0f * float(i), 40.0f, 200.0f};
      for (int k = 0; k < 3; ++k) {
        l.position[k] = p[k];
        l.colour[k] = k == int(i % 3) ? 1.0f : 0.3f;
      }
      l.strength = 1.0f - 0.1f * float(i);
    }
    auto& flash = *m.View<guest::fireworks::BurstFlash>(image::Read(image::kBurstFlash));
    flash.intensity = image::Read(m, image::kBurstFlashIntensity);
    for (int k = 0; k < 3; ++k) flash.position[k] = k == 2 ? 180.0f : 0.0f;
    for (int k = 0; k < 3; ++k) flash.colour[k] = 1.5f;
  }
  // One frame of play: the sparks stepped, the four jobs' vertices into the
  // next buffer, that buffer made current, then the frame.
  void SparkFrame() {
    auto* p = memory().View<guest::fireworks::ParticleSystem>(pool_);
    p->clock = float(p->clock) + 1.0f / 60.0f;
    guest::fireworks::ParticleSystemUpdate(ctx(), pool_);
    for (uint32_t job = 0; job < guest::fireworks::kSparkJobs; ++job) {
      guest::fireworks::SparkJobVertices(ctx(), pool_, job);
    }
    guest::fireworks::ParticleBuffersRotate(ctx(), pool_);
    Frame();
  }
  int32_t SparkVertices() { return guest::fireworks::ParticleCurrentBufferA(ctx(), pool_); }
  using DataTest::game;
  using DataTest::memory;

  bool ok = false;
  std::string error;

 private:
  // The spark pool as the game makes it, with `count` live sparks in front
  // of the camera in eight bursts (balls of radius 32 in a row below the
  // horizon, 200 units down the view; a block of 128 sparks in each in
  // turn), and the game's spark textures.
  void LaySparks(int32_t count) {
    rex::Memory& m = memory();
    const uint32_t pool = guest::fireworks::ParticleSystemInit(
        ctx(), console::OperatorNew(ctx(), sizeof(guest::fireworks::ParticleSystem)));
    m.View<guest::core::Game>(game())->particleSystem = pool;
    m.Write<uint32_t>(image::Read(image::kParticleSystemGlobal), pool);
    auto* p = m.View<guest::fireworks::ParticleSystem>(pool);
    for (int i = 0; i < 4; ++i) p->frameView.m[i][i] = 1.0f;
    zt::bench::SparkLayout layout;
    layout.place = [](int32_t block, int32_t spark) {
      // A direction and a depth in the ball from the spark's numbers.
      uint32_t h = uint32_t(block) * 2654435761u ^ uint32_t(spark) * 40503u;
      auto next = [&h] {
        h = h * 1664525u + 1013904223u;
        return float(h >> 8) / float(1u << 24);
      };
      const float z = 2 * next() - 1, a = 6.2831853f * next(), r = 32.0f * std::cbrt(next());
      const float q = std::sqrt(1 - z * z);
      const float centre = -105.0f + 30.0f * float(block % 8);
      return std::array<float, 3>{centre + r * q * std::cos(a), -35.0f + r * q * std::sin(a), 200.0f + r * z};
    };
    zt::bench::FillSparkPool(ctx(), pool, count, layout);
    const uint32_t holder = Block(sizeof(guest::fireworks::SparkTextureHolder));
    rex::Call(ctx(), image::Read(image::kTextureHolderLoadEntry), holder);
    auto* g = m.View<guest::core::Game>(game());
    g->textureHolder = holder;
    // The view-projection the game pass draws the sparks with, as the
    // camera update makes it from the matrices the city is drawn with.
    namespace scene = guest::scene;
    const scene::Mat4 view = scene::Load(g->transforms[scene::kCameraView]);
    const scene::Mat4 world = scene::Load(g->transforms[scene::kSceneWorld]);
    const scene::Mat4 projection = scene::Load(g->transforms[scene::kProjectionMatrix]);
    scene::Store(g->transforms[scene::kSceneViewProjection],
                 scene::Transpose(scene::Multiply4x4(scene::Multiply4x4(world, view), projection)));
    pool_ = pool;
  }
  uint32_t pool_ = 0;
};

void BM_CityFrameGlBackend(benchmark::State& state) {
  std::string error;
  auto backend = rex::graphics::CreateGlBackend(std::make_shared<zt::bench::BenchSurface>(), {}, &error);
  if (!backend) return state.SkipWithError(error.c_str());
  CityFrame city(backend);
  if (!city.ok) return state.SkipWithError(city.error.c_str());
  city.Frame();  // links the programs and makes the host objects
  for (auto _ : state) city.Frame();
  state.counters["batches"] = double(city.Batches());
  state.SetItemsProcessed(state.iterations() * int64_t(city.Batches()));
}
BENCHMARK(BM_CityFrameGlBackend)->Unit(benchmark::kMillisecond)->UseRealTime();

// The back-end's surface presenting through the window's presenter, with
// the given output effects, into its hidden 16 x 16 window; each frame
// finished.
class PresentingSurface : public zt::bench::BenchSurface {
 public:
  explicit PresentingSurface(rex::ui::OutputEffects effects) : effects_(effects) {}
  bool MakeContextCurrent(std::string* error) override {
    return BenchSurface::MakeContextCurrent(error) && presenter_.Init(error);
  }
  void Present(uint32_t texture, int width, int height, uint64_t frame) override {
    presenter_.Draw(texture, width, height, 16, 16, {true, 100, 100, effects_});
    BenchSurface::Present(texture, width, height, frame);
  }
  void ReleaseContext() override {
    presenter_.Release();
    BenchSurface::ReleaseContext();
  }

 private:
  const rex::ui::OutputEffects effects_;
  rex::ui::Presenter presenter_;
};

// Argument 0: every effect off; 1: every one on: the output effects (the
// higher FXAA quality and the full glow) and the fireworks' effects at
// their top settings (city lighting 32, water glow 8, water reflections).
void BM_CityFramePresented(benchmark::State& state) {
  rex::ui::OutputEffects effects;
  const bool on = state.range(0) != 0;
  if (on) effects = {rex::ui::AntiAliasing::kFxaaExtreme, 1.0f};
  rex::graphics::SetCityLighting(on ? 32.0f : 0.0f);
  rex::graphics::SetWaterGlow(on ? 8.0f : 0.0f);
  rex::graphics::SetWaterReflections(on);
  std::string error;
  auto backend = rex::graphics::CreateGlBackend(std::make_shared<PresentingSurface>(effects), {}, &error);
  if (!backend) return state.SkipWithError(error.c_str());
  CityFrame city(backend);
  if (!city.ok) return state.SkipWithError(city.error.c_str());
  city.LayFireworks();
  city.Frame();
  for (auto _ : state) city.Frame();
  state.counters["batches"] = double(city.Batches());
  state.counters["lights"] = double(rex::graphics::CurrentFireworkLights().count);
  state.SetItemsProcessed(state.iterations() * int64_t(city.Batches()));
  rex::graphics::internal::ResetGraphicsControls();
}
BENCHMARK(BM_CityFramePresented)->ArgName("effects")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the recorder's copy of one frame, replayed.
void BM_CityFrameDirectGl(benchmark::State& state) {
  CityFrame city;
  if (!city.ok) return state.SkipWithError(city.error.c_str());
  city.Frame();
  const std::optional<console::RecordedFrame> frame = console::gfx_model().recorder().last_frame();
  if (!frame) return state.SkipWithError("no recorded frame");
  for (const console::RecordedDraw& d : frame->draws) {
    if (d.draw.kind == rex::graphics::DrawKind::kIndexed && d.Bound(rex::graphics::BindSlot::kIndexBuffer).address == 0) {
      return state.SkipWithError("an indexed draw of the recorded frame has no index buffer");
    }
  }
  zt::testing::GlTestContext gl(16, 16);
  if (!gl.ok()) return state.SkipWithError("no OpenGL context");
  zt::bench::DirectReplay replay(*frame, city.memory());
  if (!replay.error().empty()) return state.SkipWithError(replay.error().c_str());
  replay.Frame();  // the driver compiles its shader variants at the first draws
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    return state.SkipWithError(("GL error " + std::to_string(e) + " in the replayed frame").c_str());
  }
  for (auto _ : state) replay.Frame();
  state.counters["draws"] = double(replay.draws());
  state.counters["batches"] = double(city.Batches());
  state.SetItemsProcessed(state.iterations() * int64_t(city.Batches()));
}
BENCHMARK(BM_CityFrameDirectGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// A back-end that runs the OpenGL drawing on the calling thread, one pass
// at a time: a pass is the commands up to a resolve or the present. Around
// each pass a timer query (the driver's own time for it), the time the
// commands take to issue and, after a finish, the wall time from its first
// command to its last pixel.
class PassTimingBackend final : public rex::graphics::Backend {
 public:
  struct Pass {
    std::string what;  // its draws and what ends it
    double gl_ms = 0, issue_ms = 0, wall_ms = 0;
  };

  PassTimingBackend() : context_(16, 16), renderer_({}) {
    if (!context_.ok()) {
      error_ = context_.error();
      return;
    }
    if (!renderer_.Init(&error_)) return;
    glGenQueries(1, &query_);
    ok_ = true;
  }
  ~PassTimingBackend() override {
    if (!ok_) return;
    glDeleteQueries(1, &query_);
    renderer_.Shutdown();
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // Sums over the frames since the last call, by pass.
  std::vector<Pass> TakePasses() {
    std::vector<Pass> p = std::move(passes_);
    passes_.clear();
    pass_ = 0;
    return p;
  }
  uint64_t frames() const { return frames_; }

  void Submit(const rex::graphics::CommandList& list, const rex::Memory& memory, bool end_of_frame) override {
    using namespace rex::graphics;
    rex::graphics::CommandList part;
    part.frame = list.frame;
    part.floats = list.floats;
    size_t draws = 0;
    for (const Command& c : list.commands) {
      part.commands.push_back(c);
      draws += std::holds_alternative<DrawCommand>(c);
      if (const auto* b = std::get_if<BindCommand>(&c); b && b->slot == BindSlot::kColourTarget) {
        target_ = b->resource.address;
      }
      std::string end;
      if (const auto* r = std::get_if<ResolveCommand>(&c)) {
        std::string size = "none";
        if (r->texture.address != 0) {
          const auto* t = memory.View<GfxTextureHeader>(r->texture.address);
          size = fmt::format("{}x{}", uint32_t(t->width), uint32_t(t->height));
        }
        std::string from = "none";
        if (target_ != 0) {
          const auto* t = memory.View<GfxSurface>(target_);
          from = fmt::format("{}x{}", uint32_t(t->width), uint32_t(t->height));
        }
        end = fmt::format("{} -> {}{}", from, size, r->flags & 0x300 ? ", clear" : "");
      } else if (std::holds_alternative<PresentCommand>(c)) {
        end = "present";
      }
      if (end.empty()) continue;
      Run(part, memory, fmt::format("{} draws, {}", draws, end));
      part.commands.clear();
      draws = 0;
    }
    if (!part.commands.empty()) Run(part, memory, fmt::format("{} draws, hand-over", draws));
    if (end_of_frame) {
      renderer_.TakePresent();
      ++frames_;
      pass_ = 0;
    }
  }

 private:
  void Run(const rex::graphics::CommandList& part, const rex::Memory& memory, std::string what) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    glBeginQuery(GL_TIME_ELAPSED, query_);
    renderer_.Execute(part, memory);
    glEndQuery(GL_TIME_ELAPSED);
    const auto issued = std::chrono::steady_clock::now();
    glFinish();
    const auto end = std::chrono::steady_clock::now();
    const double issue = std::chrono::duration<double, std::milli>(issued - start).count();
    const double wall = std::chrono::duration<double, std::milli>(end - start).count();
    GLuint64 ns = 0;
    glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &ns);
    if (pass_ == passes_.size()) passes_.push_back({std::move(what)});
    Pass& p = passes_[pass_++];
    p.gl_ms += double(ns) / 1e6;
    p.issue_ms += issue;
    p.wall_ms += wall;
  }

  zt::testing::GlTestContext context_;
  rex::graphics::GlRenderer renderer_;
  GLuint query_ = 0;
  bool ok_ = false;
  std::string error_;
  std::vector<Pass> passes_;
  size_t pass_ = 0;
  uint64_t frames_ = 0;
  uint32_t target_ = 0;  // the colour target bound
};

// Prints the passes' table (the driver's time, the issue time and the
// wall time, per frame) of the frames since the last take and sets the counters.
void ReportPasses(benchmark::State& state, PassTimingBackend& backend, uint64_t first, const char* name) {
  const double frames = double(backend.frames() - first);
  double gl = 0, issue = 0, wall = 0;
  std::string table;
  const std::vector<PassTimingBackend::Pass> passes = backend.TakePasses();
  for (size_t i = 0; i < passes.size(); ++i) {
    const auto& p = passes[i];
    gl += p.gl_ms / frames;
    issue += p.issue_ms / frames;
    wall += p.wall_ms / frames;
    table += fmt::format("  pass {:2}: {:<36} driver {:7.3f} ms, issue {:7.3f} ms, wall {:7.3f} ms\n", i, p.what,
                         p.gl_ms / frames, p.issue_ms / frames, p.wall_ms / frames);
  }
  std::printf("%s, per frame:\n%s  all passes: driver %.3f ms, issue %.3f ms, wall %.3f ms\n", name, table.c_str(), gl,
              issue, wall);
  state.counters["passes"] = double(passes.size());
  state.counters["driver_ms"] = gl;
  state.counters["issue_ms"] = issue;
  state.counters["wall_ms"] = wall;
}

// The synthetic copy's front-end frame at 1280 x 720, pass by pass, with
// the game's own programs. The table of passes is printed once at the end.
void BM_FrontEndFramePasses(benchmark::State& state) {
  guest::shaders::RegisterHostPrograms();
  auto backend = std::make_shared<PassTimingBackend>();
  if (!backend->ok()) return state.SkipWithError(backend->error().c_str());
  CityFrame city(backend, false, 1280, 720);
  if (!city.ok) return state.SkipWithError(city.error.c_str());
  city.Frame();  // links the programs and makes the host objects
  backend->TakePasses();
  const uint64_t first = backend->frames();
  for (auto _ : state) city.Frame();
  ReportPasses(state, *backend, first, "BM_FrontEndFramePasses");
}
BENCHMARK(BM_FrontEndFramePasses)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame of play at 1280 x 720, pass by pass: the same city with
// `sparks` live sparks stepped, built by the spark jobs and drawn by the
// game's spark draw each frame (the spark textures the game loads).
void BM_PlayFramePasses(benchmark::State& state) {
  guest::shaders::RegisterHostPrograms();
  auto backend = std::make_shared<PassTimingBackend>();
  if (!backend->ok()) return state.SkipWithError(backend->error().c_str());
  CityFrame city(backend, false, 1280, 720, int32_t(state.range(0)));
  if (!city.ok) return state.SkipWithError(city.error.c_str());
  city.SparkFrame();
  if (city.SparkVertices() != 4 * state.range(0)) return state.SkipWithError("the sparks were not all built");
  backend->TakePasses();
  const uint64_t first = backend->frames();
  for (auto _ : state) city.SparkFrame();
  ReportPasses(state, *backend, first, fmt::format("BM_PlayFramePasses/{}", state.range(0)).c_str());
}
BENCHMARK(BM_PlayFramePasses)->Arg(20000)->ArgName("sparks")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

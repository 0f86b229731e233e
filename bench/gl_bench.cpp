// The OpenGL back-end, each against its yardstick in the same run:
// - a frame of 2,000 draws (the city pass's mix of gfx_console.h) through
//   the state model and the back-end at a 320 x 180 target, finished each
//   frame, against the same OpenGL calls issued directly from prebuilt
//   objects (target: at most 1.5 times);
// - the per-frame upload of a full 70,000-spark vertex buffer (7,840,000
//   bytes, locked and unlocked each frame): the game's wait in its present
//   against a plain copy of the same bytes (target: at most 1.5 times).
// Both run on SDL's offscreen driver (Mesa's software rasteriser).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench/gfx_console.h"
#include "bench/gl_direct.h"
#include "console/gfx/gfx_shaders.h"
#include "console/gfx/shader_container.h"
#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_backend.h"
#include "runtime/rex/graphics/gl_fetch.h"
#include "runtime/rex/graphics/gl_link.h"
#include "runtime/rex/graphics/gl_program.h"
#include "runtime/rex/logging.h"
#include "tests/support/gl_context.h"

namespace {

using namespace zt::console;
using namespace rex::graphics;
using zt::bench::BenchSurface;
using zt::bench::GfxConsole;
using zt::bench::kDraws;
using zt::bench::kTextures;
using zt::bench::kTrianglesPerDraw;

constexpr int kWidth = 320, kHeight = 180;
constexpr uint32_t kVertexTag = MakeShaderTag('B', 1), kPixelTag = MakeShaderTag('B', 2);
constexpr uint32_t kSparkBytes = 70000 * 112;

// The frame's programs: the mesh vertex's position as a clip position, its
// colour times texture 0.
void RegisterBenchPrograms() {
  ProgramSource vs;
  vs.key = TaggedShaderKey(kVertexTag);
  vs.name = "bench vertex";
  vs.inputs = {{kUsagePosition, 0}, {kUsageColour, 0}, {kUsageTexcoord, 0}};
  vs.interpolators = {{0, 15}, {1, 15}};
  vs.body = "void zt_main() { o_position = vec4(POSITION0.xy, 0.5, 1.0) + 0.0 * c[0]; o_r0 = COLOR0; "
            "o_r1 = TEXCOORD0.xxxx; }\n";
  Programs().Register(vs);
  ProgramSource ps;
  ps.key = TaggedShaderKey(kPixelTag);
  ps.stage = ProgramStage::kPixel;
  ps.name = "bench pixel";
  ps.interpolators = {{0, 15}, {1, 15}};
  ps.samplers = {{0, SamplerDimension::k2D}};
  ps.body = "void zt_main() { o_colour = v0 * texture(s0, v1.xy); }\n";
  Programs().Register(ps);
}

uint32_t TaggedShader(GfxConsole& c, bool vertex, uint32_t tag) {
  ShaderProgram p;
  p.vertex = vertex;
  p.microcode = TaggedMicrocode(tag, 2);
  const std::vector<uint8_t> bytes = WriteShaderContainer(p);
  const uint32_t at = c.memory.heap().Allocate(uint32_t(bytes.size()));
  c.memory.WriteBytes(at, bytes.data(), uint32_t(bytes.size()));
  return vertex ? GfxCreateVertexShader(c.ctx, at) : GfxCreatePixelShader(c.ctx, at);
}

// Small triangles over the target: the mesh vertices' positions in clip space, white.
void FillVertices(rex::Memory& m, uint32_t at, uint32_t count) {
  for (uint32_t v = 0; v < count; ++v) {
    const float x = float(v % 64) / 32.0f - 1.0f, y = float(v / 64 % 64) / 32.0f - 1.0f;
    const float dx = v % 3 == 1 ? 0.05f : 0, dy = v % 3 == 2 ? 0.05f : 0;
    m.Write<float>(at + 20 * v, x + dx);
    m.Write<float>(at + 20 * v + 4, y + dy);
    m.Write<float>(at + 20 * v + 8, 0.5f);
    m.Write<uint32_t>(at + 20 * v + 12, 0xFFFFFFFF);
    m.Write<float>(at + 20 * v + 16, 0.5f);
  }
}

struct GlConsole : GfxConsole {
  std::shared_ptr<Backend> backend;
  uint32_t front = 0;

  GlConsole() {
    rex::StartEarlyLogging();  // the back-end's refusals show
    RegisterBenchPrograms();
    std::string error;
    backend = CreateGlBackend(std::make_shared<BenchSurface>(), {}, &error);
    if (!backend) return;
    gfx_model().set_backend(backend);
    const uint32_t surface = GfxCreateTextureB(ctx, kWidth, kHeight, 0x18280106, 0, 0);
    front = GfxCreateTexture(ctx, kWidth, kHeight, 1, 1, 0, 0x18280106, 0, 3);
    GfxSetRenderTarget(ctx, device, 0, surface);
    GfxSetDepthStencilSurface(ctx, device, 0);
    GfxSetVertexShader(ctx, device, TaggedShader(*this, true, kVertexTag));
    GfxSetPixelShader(ctx, device, TaggedShader(*this, false, kPixelTag));
    FillVertices(memory, GfxLockBufferRange(ctx, vertices, 0, 0, 0), 4096);
    GfxUnlockResource(ctx, vertices);
  }
  ~GlConsole() {
    gfx_model().set_backend(nullptr);
    backend.reset();
  }
};

void BM_GlBackendFrame(benchmark::State& state) {
  GlConsole console;
  if (!console.backend) return state.SkipWithError("no OpenGL context");
  console.Frame(console.front);  // links the programs and makes the host objects
  for (auto _ : state) console.Frame(console.front);
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GlBackendFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the frame's OpenGL calls from objects made once (the
// same program, vertex bytes, indices, textures and sampler states), with
// no object made and no state queried per draw; warmed up as the back-end
// is, so that neither pays for the driver's shader compiles.
void BM_GlDirectFrame(benchmark::State& state) {
  GfxConsole console;
  zt::testing::GlTestContext gl(16, 16);
  if (!gl.ok()) return state.SkipWithError("no OpenGL context");
  RegisterBenchPrograms();
  ProgramSource vs = *Programs().Find(TaggedShaderKey(kVertexTag));
  ProgramSource ps = *Programs().Find(TaggedShaderKey(kPixelTag));
  std::string log;
  const std::vector<VertexElement> elements = {{0, 0, 0x2A23B9, kUsagePosition, 0},
                                               {0, 12, 0x182886, kUsageColour, 0},
                                               {0, 16, 0x2C83A4, kUsageTexcoord, 0}};
  const zt::bench::DirectProgram linked = zt::bench::LinkDirectProgram(vs, &ps, elements, &log);
  if (linked.program == 0) return state.SkipWithError(log.c_str());
  const GLuint program = linked.program;
  const FetchLayout& fetch = linked.fetch;
  GLuint target = 0, front = 0, fbo = 0, resolve = 0, vao = 0, vbo = 0, ibo = 0, ubo[2] = {};
  for (GLuint* t : {&target, &front}) {
    glGenTextures(1, t);
    glBindTexture(GL_TEXTURE_2D, *t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glGenFramebuffers(1, &resolve);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, front, 0);
  std::array<GLuint, kTextures> textures{};
  glGenTextures(kTextures, textures.data());
  std::vector<uint8_t> texels(64 * 64 * 4, 0xFF);
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, texels.data());
  }
  // The same vertex bytes and indices as the console's.
  FillVertices(console.memory, GfxLockBufferRange(console.ctx, console.vertices, 0, 0, 0), 4096);
  std::vector<uint8_t> vertex_bytes(20 * 4096);
  console.memory.ReadBytes(console.memory.View<GfxResource>(console.vertices)->data, vertex_bytes.data(),
                           uint32_t(vertex_bytes.size()));
  std::vector<uint32_t> indices(3 * (kDraws + kTrianglesPerDraw));
  for (uint32_t i = 0; i < indices.size(); ++i) indices[i] = i % 4096;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertex_bytes.size()), vertex_bytes.data(), GL_STATIC_DRAW);
  for (const FetchAttribute& a : fetch.attributes) {
    glVertexAttribIPointer(a.location, GLint(a.words), GL_UNSIGNED_INT, 20,
                           reinterpret_cast<const void*>(uintptr_t(a.offset)));
    glEnableVertexAttribArray(a.location);
  }
  glGenBuffers(1, &ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
  // The frame's sampler states: linear both ways.
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindSampler(0, sampler);
  // The constant blocks as the back-end keeps them: each draw's eight
  // vertex registers go in as one dirty range.
  glGenBuffers(2, ubo);
  for (int stage = 0; stage < 2; ++stage) {
    glBindBuffer(GL_UNIFORM_BUFFER, ubo[stage]);
    glBufferData(GL_UNIFORM_BUFFER, 4096, nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, stage == 0 ? kVertexConstantBinding : kPixelConstantBinding, ubo[stage]);
  }
  std::vector<float> constants(kDraws * 8 * 4);
  for (size_t i = 0; i < constants.size(); ++i) constants[i] = float(i % 97) * 0.25f;
  glBindBuffer(GL_UNIFORM_BUFFER, ubo[0]);
  const float viewport_on[4] = {0, 0, 0, 0};
  glUniform4fv(glGetUniformLocation(program, "zt_viewport"), 1, viewport_on);
  // One frame: the same state changes and draws as the back-end's list.
  auto frame = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo[1]);  // the pass's 21 pixel registers
    glBufferSubData(GL_UNIFORM_BUFFER, 0, 21 * 16, constants.data());
    glBindBuffer(GL_UNIFORM_BUFFER, ubo[0]);
    for (int i = 0; i < kDraws; ++i) {
      glBufferSubData(GL_UNIFORM_BUFFER, 0, 128, &constants[size_t(i) * 32]);
      glBindTexture(GL_TEXTURE_2D, textures[size_t(i) % kTextures]);
      if (i % 50 == 49) {
        if (i % 100 == 99) {
          glDisable(GL_BLEND);
        } else {
          glEnable(GL_BLEND);
          glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glFrontFace(i % 100 == 99 ? GL_CCW : GL_CW);
      }
      glDrawElements(GL_TRIANGLES, 3 * kTrianglesPerDraw, GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(uintptr_t(3 * i) * 4));
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve);
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFinish();
  };
  frame();  // the driver compiles its shader variants at the first draws
  for (auto _ : state) frame();
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GlDirectFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The spark buffer: locked, filled once, unlocked each frame and drawn as
// points into a one-pixel target. The timed part is what the upload costs
// the game: the frame's calls up to its present, which returns once the back-end has read the
// frame's console memory. Between presents the game thread does a frame's
// other work (here a pause of half a millisecond), so the driver's flush
// and the swap of the frame before have ended, as they do in the game.
void SparkFrames(benchmark::State& state, bool timed_present) {
  GlConsole console;
  if (!console.backend) return state.SkipWithError("no OpenGL context");
  rex::PPCContext& ctx = console.ctx;
  const uint32_t sparks = GfxCreateBuffer(ctx, kSparkBytes, 0, 0);
  FillVertices(console.memory, GfxLockBufferRange(ctx, sparks, 0, 0, 0), kSparkBytes / 20);
  GfxUnlockResource(ctx, sparks);
  GfxSetRenderTarget(ctx, console.device, 0, GfxCreateTextureB(ctx, 1, 1, 0x18280106, 0, 0));
  GfxSetVertexDeclaration(ctx, console.device, console.declaration);
  GfxSetStreamSource(ctx, console.device, 0, sparks, 0, 20, 1);
  for (auto _ : state) {
    if (timed_present) std::this_thread::sleep_for(std::chrono::microseconds(500));
    const auto start = std::chrono::steady_clock::now();
    GfxLockBufferRange(ctx, sparks, 0, 0, 0);
    GfxUnlockResource(ctx, sparks);
    GfxDrawVerticesB(ctx, console.device, 1, 0, 1);
    GfxPresent(ctx, console.device, 0, 0);
    if (timed_present) {
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kSparkBytes));
}

void BM_GlSparkUpload(benchmark::State& state) { SparkFrames(state, true); }
BENCHMARK(BM_GlSparkUpload)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Frames back to back: the game does nothing between presents, so each
// frame also waits for the driver's flush and the swap of the one before.
void BM_GlSparkFrame(benchmark::State& state) { SparkFrames(state, false); }
BENCHMARK(BM_GlSparkFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GlSparkPlainCopy(benchmark::State& state) {
  GfxConsole console;
  const uint32_t sparks = GfxCreateBuffer(console.ctx, kSparkBytes, 0, 0);
  const uint32_t data = console.memory.View<GfxResource>(sparks)->data;
  FillVertices(console.memory, data, kSparkBytes / 20);
  std::vector<uint8_t> copy(kSparkBytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), console.memory.Translate(data, kSparkBytes), kSparkBytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kSparkBytes));
}
BENCHMARK(BM_GlSparkPlainCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The driver's own cost of the same upload: the bytes into a buffer of
// that size from the bench thread's context.
void BM_GlSparkDriverUpload(benchmark::State& state) {
  GfxConsole console;
  zt::testing::GlTestContext gl(16, 16);
  if (!gl.ok()) return state.SkipWithError("no OpenGL context");
  const uint32_t sparks = GfxCreateBuffer(console.ctx, kSparkBytes, 0, 0);
  const uint32_t data = console.memory.View<GfxResource>(sparks)->data;
  FillVertices(console.memory, data, kSparkBytes / 20);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, kSparkBytes, nullptr, GL_DYNAMIC_DRAW);
  for (auto _ : state) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, kSparkBytes, console.memory.Translate(data, kSparkBytes));
    glFlush();
  }
  glDeleteBuffers(1, &buffer);
  state.SetBytesProcessed(state.iterations() * int64_t(kSparkBytes));
}
BENCHMARK(BM_GlSparkDriverUpload)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

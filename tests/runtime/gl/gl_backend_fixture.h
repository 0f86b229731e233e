#pragma once
// The OpenGL back-end under test: a surface over a hidden test context
// (made on the back-end's render thread) that keeps each presented image,
// console memory with the resource records laid by hand, and command lists
// built as the graphics library builds them.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <functional>
#include <mutex>
#include <vector>

#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_backend.h"
#include "runtime/rex/graphics/gl_program.h"
#include "runtime/rex/graphics/gpu_records.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "tests/support/gl_context.h"

namespace rex::graphics::testing {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
  std::array<uint8_t, 4> At(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

class CaptureSurface : public GlSurface {
 public:
  bool MakeContextCurrent(std::string* error) override {
    context_ = std::make_unique<zt::testing::GlTestContext>(16, 16);
    if (!context_->ok()) {
      *error = context_->error();
      return false;
    }
    return true;
  }
  void Present(uint32_t texture, int width, int height, uint64_t frame) override {
    std::function<void()> probe;
    {
      std::lock_guard lock(mutex_);
      probe = std::move(probe_);
      probe_ = nullptr;
    }
    if (probe) probe();  // the back-end's GL state as the frame left it
    Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    std::lock_guard lock(mutex_);
    last_ = std::move(image);
    frames_.push_back(frame);
    gl_error_ = gl_error_ || glGetError() != GL_NO_ERROR;
    cv_.notify_all();
  }
  void ReleaseContext() override {
    context_.reset();
    SDL_TLSCleanup();  // SDL's per-thread data of the render thread
  }

  // Runs on the render thread at the next present, before the image is read.
  void ProbeNextPresent(std::function<void()> probe) {
    std::lock_guard lock(mutex_);
    probe_ = std::move(probe);
  }
  // The image of present `n` (counting from 1), once it has been shown.
  Image WaitForPresent(size_t n) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return frames_.size() >= n; });
    return last_;
  }
  std::vector<uint64_t> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  bool gl_error() {
    std::lock_guard lock(mutex_);
    return gl_error_;
  }

 private:
  std::unique_ptr<zt::testing::GlTestContext> context_;
  std::mutex mutex_;
  std::condition_variable cv_;
  Image last_;
  std::function<void()> probe_;
  std::vector<uint64_t> frames_;
  bool gl_error_ = false;
};

// Console words, big-endian as the GPU reads them.
inline std::vector<uint8_t> BigEndian(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes;
  for (float v : values) {
    const uint32_t w = std::bit_cast<uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(w >> s));
  }
  return bytes;
}

inline constexpr uint32_t kColourFormat = 0x18280106, kDepthFormat = 0x2D200196, kViewFormat = 0x18280186;
inline constexpr uint32_t kFloat2 = 0x2C23A5, kFloat3 = 0x2A23B9, kFloat4 = 0x1A23A6, kColourElement = 0x182886,
                          kFloat1 = 0x2C83A4;

// Test program keys.
inline constexpr uint64_t kPassVertex = 0x7E57000000000001, kColourPixel = 0x7E57000000000002,
                          kTexturedPixel = 0x7E57000000000003, kPointVertex = 0x7E57000000000004,
                          kPointCoordPixel = 0x7E57000000000005;
void RegisterTestPrograms();

class GlBackendTest : public ::testing::Test {
 public:
  void SetUp() override { Start({}); }
  void TearDown() override {
    backend_.reset();
    if (HasFailure()) {
      for (const LoggedLine& line : log_.lines()) std::printf("log: %s\n", line.message.c_str());
    }
  }
  void Start(const GlBackendOptions& options);

  // Records in console memory; each returns its reference.
  ResourceRef Surface(uint32_t width, uint32_t height, uint32_t format = kColourFormat, uint32_t multisample = 0);
  ResourceRef Texture(uint32_t width, uint32_t height, uint32_t format = kColourFormat, uint8_t dimension = kTexture2D,
                      const std::vector<uint8_t>& texels = {}, uint32_t base = 0);
  ResourceRef Buffer(const std::vector<uint8_t>& bytes, bool owned = true);
  ResourceRef IndexBuffer(const std::vector<uint32_t>& indices, bool wide);
  struct Element {
    uint32_t type;
    uint16_t offset;
    uint8_t usage, index;
  };
  ResourceRef Declaration(const std::vector<Element>& elements);
  ResourceRef Shader(bool vertex, uint64_t key);
  ResourceRef Fresh(uint32_t address) { return {address, next_generation_++}; }

  // Commands.
  void State(uint16_t word, uint32_t value) { list_.commands.emplace_back(RenderStateCommand{word, value}); }
  void Bind(BindSlot slot, ResourceRef ref, uint32_t offset = 0, uint32_t stride = 0) {
    list_.commands.emplace_back(BindCommand{slot, ref, offset, stride});
  }
  void Constants(uint8_t stage, uint16_t first, const std::vector<float>& values);
  void Fetch(uint8_t sampler, ResourceRef texture, uint32_t word0 = 0, uint32_t word3 = 0);
  void Clear(uint32_t colour, uint32_t flags = 15, float depth = 1, uint32_t stencil = 0) {
    list_.commands.emplace_back(ClearCommand{flags, colour, depth, stencil, 0});
  }
  void Draw(uint8_t primitive, uint32_t count, DrawKind kind = DrawKind::kStream, uint32_t start = 0, int32_t base = 0) {
    list_.commands.emplace_back(DrawCommand{kind, primitive, start, count, base, 0, 0});
  }
  void Resolve(ResourceRef texture, uint32_t flags = 0, std::array<float, 4> clear_colour = {});
  // The usual set-up: a colour target of that size, the pass-through vertex
  // program over (position, colour, texture coordinate) vertices and a
  // pixel program, the viewport off so that positions are target pixels.
  ResourceRef Target(uint32_t width, uint32_t height, uint64_t pixel = kColourPixel, uint32_t multisample = 0);
  // Vertices (x, y, z, then the colour as a word 0xAARRGGBB, then u, v) into a stream.
  struct Vertex {
    float x, y, z;
    uint32_t argb;
    float u, v;
  };
  void Vertices(const std::vector<Vertex>& vertices);
  // A quad list draw of the rectangle [x0, x1) x [y0, y1) in one colour.
  void Rect(float x0, float y0, float x1, float y1, uint32_t argb, float z = 0.5f);
  // Resolves the colour target into a texture, presents it, submits the
  // frame and returns what was shown.
  Image Frame();
  void Submit(bool end_of_frame);

  rex::LogCapture log_;
  rex::Memory memory_;
  std::shared_ptr<CaptureSurface> surface_;
  std::shared_ptr<Backend> backend_;
  CommandList list_;
  uint32_t next_generation_ = 1;
  size_t presents_ = 0;
  ResourceRef target_{}, present_texture_{};
  uint32_t target_width_ = 0, target_height_ = 0;
  std::string error_;
};

}  // namespace rex::graphics::testing

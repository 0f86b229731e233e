#pragma once
// What the OpenGL benchmarks share: the back-end's surface over a hidden
// context that finishes each presented frame, and the programs of the
// direct (yardstick) frames linked as the back-end links them, with the
// constant blocks and sampler units bound.
#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_backend.h"
#include "runtime/rex/graphics/gl_fetch.h"
#include "runtime/rex/graphics/gl_link.h"
#include "runtime/rex/graphics/gl_program.h"
#include "tests/support/gl_context.h"

namespace zt::bench {

class BenchSurface : public rex::graphics::GlSurface {
 public:
  bool MakeContextCurrent(std::string* error) override {
    context_ = std::make_unique<zt::testing::GlTestContext>(16, 16);
    if (!context_->ok()) *error = context_->error();
    return context_->ok();
  }
  void Present(uint32_t, int, int, uint64_t) override { glFinish(); }
  void ReleaseContext() override {
    context_.reset();
    SDL_TLSCleanup();  // SDL's per-thread data of the render thread
  }

 private:
  std::unique_ptr<zt::testing::GlTestContext> context_;
};

struct DirectProgram {
  GLuint program = 0;
  rex::graphics::FetchLayout fetch;
  GLint viewport = -1, alpha_test = -1, point_size = -1;
};

// `pixel` null: a program without a pixel stage (depth only). 0 in
// `program` with the driver's log in `log` when it does not link.
inline DirectProgram LinkDirectProgram(const rex::graphics::ProgramSource& vertex,
                                       const rex::graphics::ProgramSource* pixel,
                                       const std::vector<rex::graphics::VertexElement>& elements, std::string* log) {
  using namespace rex::graphics;
  DirectProgram p;
  p.fetch = FetchPrologue(vertex, elements);
  uint32_t written = 0;
  for (const ProgramInterpolator& i : vertex.interpolators) written |= 1u << i.reg;
  p.program = LinkProgram(ComposeVertexStage(vertex, p.fetch.prologue),
                          pixel != nullptr ? ComposePixelStage(*pixel, written) : std::string(), log);
  if (p.program == 0) return p;
  glUseProgram(p.program);
  const auto bind_block = [&](const char* name, GLuint binding) {
    const GLuint index = glGetUniformBlockIndex(p.program, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(p.program, index, binding);
  };
  bind_block("ZtVertexConstants", kVertexConstantBinding);
  bind_block("ZtPixelConstants", kPixelConstantBinding);
  if (pixel != nullptr) {
    for (const ProgramSampler& s : pixel->samplers) {
      glUniform1i(glGetUniformLocation(p.program, std::string("s").append(std::to_string(s.index)).c_str()),
                  GLint(kPixelSamplerUnit + s.index));
    }
  }
  for (const ProgramSampler& s : vertex.samplers) {
    glUniform1i(glGetUniformLocation(p.program, ("vs" + std::to_string(s.index)).c_str()),
                GLint(kVertexSamplerUnit + s.index));
  }
  p.viewport = glGetUniformLocation(p.program, "zt_viewport");
  p.alpha_test = glGetUniformLocation(p.program, "zt_alpha_test");
  p.point_size = glGetUniformLocation(p.program, "zt_point_size");
  return p;
}

}  // namespace zt::bench

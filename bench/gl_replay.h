#pragma once
// A recorded frame replayed straight to OpenGL: every object the frame
// needs (programs, targets, textures, samplers, one buffer of all its
// vertices and one of its indices, each draw's constant uploads) is made
// once from the recorder's frame; a replay then issues only the frame's
// clears, state changes, uploads, draws and resolves, in the frame's order,
// and finishes. Textures hold no texels: the yardstick measures the calls.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/gl_direct.h"
#include "console/gfx/recorder_backend.h"
#include "runtime/rex/memory/memory.h"

namespace zt::bench {

class DirectReplay {
 public:
  // With a context current on this thread; `error` says what could not be made.
  DirectReplay(const console::RecordedFrame& frame, const rex::Memory& memory);
  ~DirectReplay();
  DirectReplay(const DirectReplay&) = delete;
  DirectReplay& operator=(const DirectReplay&) = delete;

  const std::string& error() const { return error_; }
  size_t draws() const { return draws_.size(); }
  void Frame();

 private:
  struct Target {
    GLuint framebuffer = 0;
    int width = 0, height = 0;
  };
  struct State {
    bool blend = false;
    uint32_t blend_control = 0;
    bool depth = false, depth_write = false;
    uint32_t depth_func = 0, cull = 0, fill = 0;
    bool stencil = false;
    uint32_t stencil_func = 0, stencil_op = 0, stencil_ref = 0;
    bool operator==(const State&) const = default;
  };
  struct Upload {
    int stage = 0;
    uint32_t first = 0;
    std::vector<float> values;
  };
  struct Draw {
    size_t target = 0;
    size_t program = 0;
    State state;
    std::array<float, 4> viewport{}, alpha_test{}, point_size{};
    std::vector<Upload> uploads;
    std::vector<std::array<GLuint, 4>> textures;  // unit, texture, its target, sampler
    GLenum mode = GL_TRIANGLES;
    bool indexed = false;
    uint32_t vertex_offset = 0, stride = 0;
    uint32_t index_offset = 0, count = 0;
  };
  struct Step {
    enum Kind { kDraw, kClear, kResolve } kind;
    size_t index;
  };
  struct Clear {
    size_t target;
    rex::graphics::ClearCommand clear;
  };
  struct Resolve {
    size_t source;
    bool depth;
    GLuint destination;  // a framebuffer with the texture attached
    int width, height;
    rex::graphics::ResolveCommand resolve;
  };

  size_t TargetFor(uint32_t colour, uint32_t depth, const rex::Memory& memory);
  struct HostTexture {
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
  };
  // `depth`: the texture of a depth resolve from that target.
  HostTexture TextureFor(uint32_t address, const rex::Memory& memory, const Target* depth = nullptr);
  GLuint SamplerFor(const std::array<uint32_t, 6>& fetch);
  size_t ProgramFor(const console::RecordedDraw& d, const rex::Memory& memory);
  void Apply(const State& s, bool force);

  std::string error_;
  std::vector<Step> steps_;
  std::vector<Draw> draws_;
  std::vector<Clear> clears_;
  std::vector<Resolve> resolves_;
  std::vector<Target> targets_;
  std::map<std::pair<uint32_t, uint32_t>, size_t> target_index_;
  std::map<uint32_t, HostTexture> textures_;
  std::map<uint32_t, GLuint> surfaces_;
  std::map<std::pair<uint32_t, uint32_t>, GLuint> samplers_;
  std::vector<DirectProgram> programs_;
  std::map<std::tuple<uint64_t, uint64_t, uint32_t>, size_t> program_index_;
  std::vector<GLuint> renderbuffers_, framebuffers_;
  GLuint vao_ = 0, vertices_ = 0, indices_ = 0;
  std::array<GLuint, 2> constants_{};
  uint32_t enabled_ = 0;  // attribute locations enabled
  State last_state_;
};

}  // namespace zt::bench

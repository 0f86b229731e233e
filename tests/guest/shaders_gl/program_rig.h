#pragma once
// Runs one built-in program on a real OpenGL context: a vertex program's
// outputs by transform feedback, a pixel program's colour by a draw into a
// float target with constant interpolated inputs and tiny nearest-filtered
// textures. Also the small vector arithmetic and texture reads that the
// CPU references are written in.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/rex/graphics/gl_program.h"
#include "tests/support/gl_context.h"

namespace zt::guest::shaders::testing {

struct F4 {
  float x = 0, y = 0, z = 0, w = 0;
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};
inline F4 operator+(F4 a, F4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline F4 operator-(F4 a, F4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline F4 operator*(F4 a, F4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline F4 operator*(float s, F4 a) { return {s * a.x, s * a.y, s * a.z, s * a.w}; }
inline float Dot(F4 a, F4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Dot3(F4 a, F4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline F4 Xyz(F4 a) { return {a.x, a.y, a.z, 0}; }
inline F4 Normalize3(F4 a) { return (1.0f / std::sqrt(Dot3(a, a))) * Xyz(a); }
inline F4 Normalize4(F4 a) { return (1.0f / std::sqrt(Dot(a, a))) * a; }
inline float Sat(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline F4 Lerp(F4 a, F4 b, float t) { return a + t * (b - a); }
inline F4 Splat(float v) { return {v, v, v, v}; }
inline F4 WithW(F4 a, float w) { return {a.x, a.y, a.z, w}; }

// The 256 float registers of one stage.
struct Constants {
  std::vector<float> values = std::vector<float>(rex::graphics::kConstantRegisters * 4, 0.0f);
  Constants& Set(uint32_t reg, F4 v) {
    values[reg * 4] = v.x, values[reg * 4 + 1] = v.y, values[reg * 4 + 2] = v.z, values[reg * 4 + 3] = v.w;
    return *this;
  }
  Constants& Scalar(uint32_t reg, float v) { return Set(reg, {v, 0, 0, 0}); }
  // A matrix as one register per output component.
  Constants& Rows(uint32_t reg, const std::vector<F4>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) Set(reg + uint32_t(i), rows[i]);
    return *this;
  }
  F4 operator[](uint32_t reg) const {
    return {values[reg * 4], values[reg * 4 + 1], values[reg * 4 + 2], values[reg * 4 + 3]};
  }
};

// A texture for sampler `unit` (pixel s0-s15, or vertex sampler n when
// `vertex`), RGBA32F, nearest filtering. Rows are the console's top row
// first (v = 0 at row 0). Cube maps hold six faces in GL's order
// (+x, -x, +y, -y, +z, -z).
struct Texture {
  uint32_t unit = 0;
  rex::graphics::SamplerDimension dimension = rex::graphics::SamplerDimension::k2D;
  int width = 1, height = 1, depth = 1;
  std::vector<F4> texels;
  bool repeat = true;  // else clamp to the edge
  bool vertex = false;

  static Texture Flat(uint32_t unit, F4 colour) { return {unit, rex::graphics::SamplerDimension::k2D, 1, 1, 1, {colour}}; }
  // Nearest read at a coordinate, with whole-texel offsets, as the host samples.
  F4 At(float u, float v, int du = 0, int dv = 0, float w = 0.5f) const;
  F4 Cube(F4 direction) const;
};

struct VertexOut {
  F4 position;                 // the console's clip position (the epilogue undone)
  std::array<F4, 16> r;        // interpolators by register
  float point_size = 0;
};

class ProgramRig {
 public:
  ProgramRig() : gl_(16, 16) {}
  bool ok() const { return gl_.ok(); }
  const std::string& error() const { return gl_.error(); }

  // inputs[k][i]: input k of the program (its declaration order) for vertex i.
  std::vector<VertexOut> RunVertex(const rex::graphics::ProgramSource& program,
                                   const std::vector<std::vector<F4>>& inputs, const Constants& constants,
                                   const std::vector<Texture>& textures = {});
  // A built-in program by its index.
  std::vector<VertexOut> RunVertex(uint32_t program, const std::vector<std::vector<F4>>& inputs,
                                   const Constants& constants, const std::vector<Texture>& textures = {});
  // The colour of a 1 x 1 target after one draw with every interpolator
  // register at `values`; nullopt when the pixel was discarded.
  std::optional<F4> RunPixel(const rex::graphics::ProgramSource& program, const std::array<F4, 16>& values,
                             const Constants& constants, const std::vector<Texture>& textures = {});
  std::optional<F4> RunPixel(uint32_t program, const std::array<F4, 16>& values, const Constants& constants,
                             const std::vector<Texture>& textures = {});
  // A point of `size` pixels over a size x size target; the pixels row by
  // row, the console's top row first.
  std::vector<F4> RunPoint(const rex::graphics::ProgramSource& program, const std::array<F4, 16>& values,
                           const Constants& constants, const std::vector<Texture>& textures, int size);
  std::vector<F4> RunPoint(uint32_t program, const std::array<F4, 16>& values, const Constants& constants,
                           const std::vector<Texture>& textures, int size);
  // Compiles and links a vertex program with a pixel program (or none).
  bool Links(const rex::graphics::ProgramSource& vertex, const rex::graphics::ProgramSource* pixel,
             std::string* error);
  bool Links(uint32_t vertex, std::optional<uint32_t> pixel, std::string* error);

 private:
  std::vector<F4> Draw(const rex::graphics::ProgramSource& pixel, const std::array<F4, 16>& values,
                       const Constants& constants, const std::vector<Texture>& textures, int size, bool point);
  zt::testing::GlTestContext gl_;
};

// |actual - expected| within a tolerance relative to the expected size.
::testing::AssertionResult Near(F4 actual, F4 expected, uint8_t mask = 15, float tolerance = 2e-4f);

}  // namespace zt::guest::shaders::testing

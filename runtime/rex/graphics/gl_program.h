#pragma once
// Host shading programs. A console shader is known by its key (our tag or
// the content hash of its container, console/gfx/shader_container.h); the
// registry maps a key to a program written in GLSL 3.30 with its declared
// interface. A program's text is the body of the stage's work as one
// function, `void zt_main()`, over fixed names; the composer wraps it into
// a whole GLSL stage with the prologue and epilogue of the back-end.
//
// Names a vertex body sees:
//   c[0..255]           the stage's float constants (uniform block "ZtVertexConstants";
//                       `c` is a macro of both stages, so no other name may be `c`)
//   POSITION0, NORMAL0, TEXCOORD0..7, COLOR0, COLOR1, PSIZE0 ...
//                       the inputs it declares, as vec4: components the
//                       vertex does not have are (0, 0, 0, 1)
//   vs0..vs3            the vertex samplers it declares
//   o_position          the console's clip position: y up, depth 0..w
//   o_r0..o_r15         its interpolators, by register (the mask says which components count)
//   o_point_size        the point size, when the program writes one (zt_point_size: x, y the
//                       clamp while y > 0, z the render scale it is multiplied by)
// Names a pixel body sees:
//   c[0..255]           the stage's float constants (uniform block "ZtPixelConstants")
//   v0..v15             the interpolators it declares, by register
//   s0..s15             the samplers it declares, of their dimension
//   zt_point_coord      the point coordinate, (0, 0) at the console's top-left of the point
//   o_colour            the colour for render target 0; `discard` is allowed
//   zt_city_light(p, own)
//                       the light `own` that the program gives a piece of the city at
//                       world position p, with the fireworks' light added (city lighting)
//   zt_water_light(colour, q, view, n, highlight)
//                       the water's colour at world position q (view: the unit direction
//                       from the eye, n: the unit normal) with the fireworks' highlight,
//                       `highlight` times as bright as the moon's would be, and their wash
//                       Both return what they are given while their effect is off.
//
// The epilogues: a vertex position becomes GL's with y flipped (host
// targets hold the console's top row first) and depth 0..w mapped to
// -w..w; with the viewport off (zt_viewport.x != 0) the position is in
// target pixels, (0, 0) the top-left corner and zt_viewport.zw the far
// one. A pixel's alpha test (zt_alpha_test: x the comparison code 0-7 as
// the render state's, y the reference in 0..1) discards what fails.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rex::graphics {

enum class ProgramStage : uint8_t { kVertex, kPixel };
enum class SamplerDimension : uint8_t { k1D, k2D, k3D, kCube };

// Declaration usages, as the console's vertex elements number them.
inline constexpr uint8_t kUsagePosition = 0, kUsageNormal = 3, kUsagePointSize = 4, kUsageTexcoord = 5,
                         kUsageColour = 10;

struct ProgramInput {
  uint8_t usage = kUsagePosition;
  uint8_t usage_index = 0;
  bool operator==(const ProgramInput&) const = default;
};
struct ProgramInterpolator {
  uint8_t reg = 0;
  uint8_t mask = 15;  // bit 0 x .. bit 3 w
  bool operator==(const ProgramInterpolator&) const = default;
};
struct ProgramSampler {
  uint8_t index = 0;  // pixel: s0-s15; vertex: vertex sampler 0-3
  SamplerDimension dimension = SamplerDimension::k2D;
  bool operator==(const ProgramSampler&) const = default;
};

// A float constant the program reads: its name in the container's
// constant table and its registers.
struct ProgramConstant {
  std::string name;
  uint16_t reg = 0;
  uint16_t count = 1;
  bool operator==(const ProgramConstant&) const = default;
};

struct ProgramSource {
  uint64_t key = 0;
  ProgramStage stage = ProgramStage::kVertex;
  std::string name;                                // for log lines: "V01 CityVS"
  std::vector<ProgramInput> inputs;                // vertex programs
  std::vector<ProgramInterpolator> interpolators;  // written (vertex) or read (pixel)
  std::vector<ProgramSampler> samplers;
  std::vector<ProgramConstant> constants;  // by name and register, as its container declares them
  bool point_size = false;  // vertex: writes o_point_size
  bool inferred = false;    // computes what we infer of a program we do not have, not a known formula
  // Vertex: draws the fireworks' sparks with the view-projection in c0..c3,
  // drawn again with the mirror camera while water reflections are on.
  bool sparks = false;
  std::string body;         // defines void zt_main()
};

// The GLSL name of an input: "POSITION0", "TEXCOORD1", "COLOR0", "PSIZE0".
std::string InputName(const ProgramInput& input);

// How a vertex stage gets its inputs: declarations at file scope and code
// at the top of main() that sets every input the program declares.
struct VertexPrologue {
  std::string declarations;
  std::string code;
};
// Input k of the program from float attribute location k (a vec4; the
// caller's attribute may have fewer components).
VertexPrologue AttributePrologue(const ProgramSource& vertex);

// Whole GLSL 3.30 core stages.
std::string ComposeVertexStage(const ProgramSource& vertex, const VertexPrologue& prologue);
// `written`: the registers the vertex stage writes (bit n: register n); an
// interpolator it does not write reads (0, 0, 0, 0).
std::string ComposePixelStage(const ProgramSource& pixel, uint32_t written = 0xFFFFFFFFu);
// The interpolator varyings are named by register so that a pixel stage
// reads fewer than its vertex stage writes: "zt_v3".
std::string VaryingName(uint8_t reg);

// Binding points of the two constant blocks and the sampler units.
inline constexpr uint32_t kVertexConstantBinding = 0, kPixelConstantBinding = 1;
inline constexpr uint32_t kPixelSamplerUnit = 0, kVertexSamplerUnit = 16;
inline constexpr uint32_t kConstantRegisters = 256;

// Key to program; filled at start by the programs' owners, read by the
// back-end's thread.
class ProgramRegistry {
 public:
  // Replaces a program of the same key.
  void Register(ProgramSource program);
  std::optional<ProgramSource> Find(uint64_t key) const;
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, ProgramSource> programs_;
};
ProgramRegistry& Programs();

}  // namespace rex::graphics

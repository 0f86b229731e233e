// Each built-in program's GLSL interface against its container: the key,
// input words, interpolator words and sampler constants come from one
// descriptor, the float registers its body reads are all declared, and
// every set's two programs link.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "console/gfx/shader_container.h"
#include "game/guest/shaders/builtin_programs.h"
#include "game/guest/shaders/builtin_shaders.h"
#include "tests/guest/shaders_gl/program_rig.h"

namespace zt::guest::shaders {
namespace {

using rex::graphics::SamplerDimension;

TEST(BuiltinProgramInterface, MatchesTheContainerTables) {
  // The ASSERT checks leave the whole test at the first broken program, so later programs go
  // unchecked, while a failed EXPECT lets the loop go on.
  for (uint32_t i = 0; i < kBuiltinProgramCount; ++i) {
    SCOPED_TRACE(BuiltinProgram(i).name);
    const std::vector<uint8_t> bytes = BuiltinContainer(i);
    std::string error;
    const auto info = console::ReadShaderContainer(bytes, &error);
    ASSERT_TRUE(info.has_value()) << error;
    const console::ShaderProgram& container = info->program;
    const rex::graphics::ProgramSource source = BuiltinProgramSource(i);

    EXPECT_EQ(source.key, console::ShaderKey(bytes, *info));
    EXPECT_EQ(source.stage == rex::graphics::ProgramStage::kVertex, container.vertex);
    EXPECT_FALSE(source.inferred);

    // The lists are compared by position, so order matters as well as content. The sizes must
    // match first, because the loop indexes both lists with the same k.
    ASSERT_EQ(source.inputs.size(), container.inputs.size());
    for (size_t k = 0; k < source.inputs.size(); ++k) {
      const auto word = console::DecodeInputWord(container.inputs[k]);
      EXPECT_EQ(source.inputs[k].usage, word.usage);
      EXPECT_EQ(source.inputs[k].usage_index, word.usage_index);
    }
    EXPECT_EQ(source.point_size, i == VertexProgram(7) || i == VertexProgram(11));

    ASSERT_EQ(source.interpolators.size(), container.interpolators.size());
    for (size_t k = 0; k < source.interpolators.size(); ++k) {
      const auto word = console::DecodeInterpolatorWord(container.interpolators[k]);
      EXPECT_EQ(source.interpolators[k].reg, word.reg);
      EXPECT_EQ(source.interpolators[k].mask, word.mask);
    }

    // Samplers by number; the table's 3D samplers are 3D, and only the
    // reflection and window samplers are read as a cube and a 1-D texture.
    std::vector<const console::ShaderConstant*> samplers;
    // Each constant that isn't a sampler is spread into its single registers: index 4 with count 3
    // inserts 4, 5 and 6.
    std::set<uint32_t> floats;
    for (const auto& c : container.constants) {
      if (c.register_set == console::kRegisterSetSampler) {
        samplers.push_back(&c);
      } else {
        for (uint32_t r = c.register_index; r < uint32_t(c.register_index + c.register_count); ++r) floats.insert(r);
      }
    }
    ASSERT_EQ(source.samplers.size(), samplers.size());
    // The search runs from the container to the source. Together with the equal counts above, this
    // also rules out an extra sampler in the source when the register numbers are distinct.
    for (const auto* c : samplers) {
      auto it = std::find_if(source.samplers.begin(), source.samplers.end(),
                             [&](const auto& s) { return s.index == c->register_index; });
      // This has to stop the test, since the iterator is dereferenced below.
      ASSERT_NE(it, source.samplers.end()) << c->name;
      // The type decides between 3D and 2D first, then the two names override that result.
      SamplerDimension expected = c->type.type == console::kTypeSampler3D ? SamplerDimension::k3D : SamplerDimension::k2D;
      if (c->name == "texReflection") expected = SamplerDimension::kCube;
      if (c->name == "texWindow") expected = SamplerDimension::k1D;
      EXPECT_EQ(it->dimension, expected) << c->name;
    }

    // Every float register the body names is in the constant table.
    const std::regex direct(R"(c\[(\d+))"), matrix(R"(b_transform\(POSITION0, (\d+)\))");
    // Literal indices are the ones matched: c[12 is checked as register 12, while an index that
    // starts with a variable is skipped.
    for (std::sregex_iterator m(source.body.begin(), source.body.end(), direct), end; m != end; ++m) {
      EXPECT_TRUE(floats.count(uint32_t(std::stoi((*m)[1])))) << "c" << (*m)[1] << " is not declared";
    }
    for (std::sregex_iterator m(source.body.begin(), source.body.end(), matrix), end; m != end; ++m) {
      // A matrix takes four registers from the one named, so b_transform(POSITION0, 4) needs 4, 5,
      // 6 and 7.
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(floats.count(uint32_t(std::stoi((*m)[1]) + k))) << "matrix c" << (*m)[1];
    }
  }
}

TEST(BuiltinProgramInterface, EverySetLinks) {
  testing::ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  for (const ShaderSetRow& row : ShaderSetRows()) {
    std::string error;
    // EXPECT rather than ASSERT, so one run reports every pair that doesn't link, each with its
    // slot.
    EXPECT_TRUE(rig.Links(row.vertex_program, row.pixel_program, &error)) << "slot " << row.slot << ": " << error;
  }
}

TEST(BuiltinProgramInterface, RegistersAllUnderTheirTags) {
  rex::graphics::ProgramRegistry registry;
  RegisterBuiltinPrograms(registry);
  EXPECT_EQ(registry.size(), kBuiltinProgramCount);
  // The lookup key is built from the program's tag, not from the container bytes as in the first
  // test.
  const auto city = registry.Find(console::TaggedShaderKey(BuiltinProgram(PixelProgram(1)).tag));
  ASSERT_TRUE(city.has_value());
  EXPECT_EQ(city->name, "P01 CityPS");
  EXPECT_EQ(city->stage, rex::graphics::ProgramStage::kPixel);
}

}  // namespace
}  // namespace zt::guest::shaders

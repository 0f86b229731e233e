// Files read whole (a short read included), the shader file loaders'
// status codes, the vertex declaration cache, the game effect with its
// fatal path, and the recording setters.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "console/sys/files.h"
#include "game/guest/render/shader_files.h"
#include "game/guest/render/vertex_declarations.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using render::VertexElement;

// Thrown by the handler that replaces the fatal error routine, so control leaves the code under
// test at that point and the test can catch it.
struct FatalRaised {};

// Fixture for the shader and effect loaders. Tests write game files, pass guest words for the
// results, and replace library entries with Record where they need to force an answer or watch an
// argument. Count reads the recorder's list, so a test clears that list before the calls it wants
// counted.
class ShaderFilesTest : public DataTest {
 protected:
  // A fresh guest word for a result, separate from those used by earlier calls.
  uint32_t Word() { return Block(4); }
  uint32_t Read(uint32_t address) { return memory().Read<uint32_t>(address); }
  size_t Count(const std::string& call) {
    size_t n = 0;
    for (const console::GfxCall& c : console::platform().gfx().calls()) n += c.name == call;
    return n;
  }
  // An element list of `elements` {stream, offset, type, usage} and its end
  // element, then `tail` further bytes.
  uint32_t List(const std::vector<std::array<uint32_t, 4>>& elements, uint8_t tail = 0) {
    // Room for the elements, the end element and one more element's worth of tail bytes.
    uint32_t list = Block(uint32_t((elements.size() + 2) * sizeof(VertexElement)));
    uint32_t at = list;
    for (const auto& e : elements) {
      VertexElement* v = memory().View<VertexElement>(at);
      v->stream = uint16_t(e[0]);
      v->offset = uint16_t(e[1]);
      v->type = e[2];
      v->usage = uint8_t(e[3]);
      at += sizeof(VertexElement);
    }
    VertexElement* end = memory().View<VertexElement>(at);
    // A stream of 0xFF with this type marks the end of the list, which carries no count of its
    // own.
    end->stream = 0xFF;
    end->type = 0xFFFFFFFF;
    // Bytes past the end element are not part of the list. Giving them different values in two
    // equal lists shows whether the cache wrongly compares them.
    memory().Fill(at + sizeof(VertexElement), tail, sizeof(VertexElement));
    return list;
  }
  // Expects success and returns the handle, so tests can compare handles directly to see whether a
  // declaration was shared.
  uint32_t Declaration(uint32_t list) {
    uint32_t out = Word();
    EXPECT_EQ(render::GetOrCreateVertexDeclaration(ctx(), 0, list, out), 0u);
    return Read(out);
  }
};

TEST_F(ShaderFilesTest, LoadWholeFileGivesTheBytesOrItsStatus) {
  WriteGameFile("a.bin", std::string("\x01\x02\x03\x04\x05", 5));
  WriteGameFile("empty.bin", "");
  uint32_t buffer = Word(), size = Word();
  ASSERT_EQ(render::LoadWholeFile(ctx(), GuestString("game:\\a.bin"), buffer, size), 0u);
  EXPECT_EQ(Read(size), 5u);
  // The byte at offset 4 is the last of the five, so the read went through to the end of the file.
  EXPECT_EQ(memory().Read<uint8_t>(Read(buffer) + 4), 5);
  // An empty file is read whole too: a buffer of nothing.
  ASSERT_EQ(render::LoadWholeFile(ctx(), GuestString("game:\\empty.bin"), buffer, size), 0u);
  EXPECT_EQ(Read(size), 0u);
  EXPECT_NE(Read(buffer), 0u);
  // A missing file: the size is cleared, the buffer word untouched.
  memory().Write<uint32_t>(buffer, 0xBEEF);
  memory().Write<uint32_t>(size, 7);
  // The size word is optional: with 0 in its place the status is the same and nothing is written.
  EXPECT_EQ(render::LoadWholeFile(ctx(), GuestString("game:\\none.bin"), buffer, 0), 0x80070006u);
  EXPECT_EQ(render::LoadWholeFile(ctx(), GuestString("game:\\none.bin"), buffer, size), 0x80070006u);
  EXPECT_EQ(Read(buffer), 0xBEEFu);
  EXPECT_EQ(Read(size), 0u);
}

TEST_F(ShaderFilesTest, AShortReadFreesTheBufferAndLeavesTheCallersWordsAlone) {
  WriteGameFile("s.vsu", "VSHADER");
  struct Case {
    const char* name;
    bool fails;  // the read fails outright rather than stopping a byte early
  };
  bool fails = false;
  Record(console::addr::kSysReadFile, "read", [&](rex::PPCContext& c) {
    c.r[3] = fails ? 0 : console::SysReadFile(c, uint32_t(c.r[3]), uint32_t(c.r[4]), uint32_t(c.r[5]) - 1,
                                              uint32_t(c.r[6]), uint32_t(c.r[7]));
  });
  size_t creations = 0;
  // Counts the creations that must not happen. The handle it returns is made up, and would show in
  // the shader word if the loader went on after the bad read.
  Record(console::addr::kGfxCreateVertexShader, "create", [&](rex::PPCContext& c) {
    ++creations;
    c.r[3] = 0x4000;
  });
  const uint32_t path = GuestString("game:\\s.vsu");
  for (const Case& c : {Case{"one byte short", false}, Case{"a failed read", true}}) {
    SCOPED_TRACE(c.name);
    fails = c.fails;
    uint32_t buffer = Word(), size = Word(), shader = Word();
    memory().Write<uint32_t>(buffer, 0xBEEF);
    memory().Write<uint32_t>(size, 7);
    // Taken after the path and the three result words are allocated, so an equal count afterwards
    // means that the loader gave back its own buffer.
    const uint64_t blocks = memory().heap().live_blocks();
    EXPECT_EQ(render::LoadWholeFile(ctx(), path, buffer, size), 0x80004005u);
    EXPECT_EQ(Read(buffer), 0xBEEFu);
    EXPECT_EQ(Read(size), 0u);
    EXPECT_EQ(memory().heap().live_blocks(), blocks);
    // The shader loader passes the status on and makes nothing.
    EXPECT_EQ(uint32_t(render::LoadVertexShaderFile(ctx(), path, shader)), 0x80004005u);
    EXPECT_EQ(Read(shader), 0u);
    EXPECT_EQ(creations, 0u);
    EXPECT_EQ(memory().heap().live_blocks(), blocks);
  }
}

TEST_F(ShaderFilesTest, ShaderLoadersCreateFromTheFileAndFreeIt) {
  WriteGameFile("s.vsu", "VSHADER");
  std::vector<std::string> containers;
  uint32_t answer = 0x4000;
  for (uint32_t address : {console::addr::kGfxCreateVertexShader, console::addr::kGfxCreatePixelShader}) {
    // One handler serves both loaders. It notes the text at the container address in r3, proving
    // that the file's bytes reach the library, and gives back the current value of answer, which
    // the test changes later.
    Record(address, "create", [&](rex::PPCContext& c) {
      containers.push_back(memory().ReadCString(uint32_t(c.r[3]), 16));
      c.r[3] = answer;
    });
  }
  const uint32_t path = GuestString("game:\\s.vsu");
  uint32_t shader = Word();
  const uint64_t blocks = memory().heap().live_blocks();
  EXPECT_EQ(render::LoadVertexShaderFile(ctx(), path, shader), 0);
  EXPECT_EQ(Read(shader), 0x4000u);
  EXPECT_EQ(render::LoadPixelShaderFile(ctx(), path, shader), 0);
  EXPECT_EQ(containers, (std::vector<std::string>{"VSHADER", "VSHADER"}));
  EXPECT_EQ(memory().heap().live_blocks(), blocks);  // the file's block is freed
  // The library refuses the microcode: out of memory, no shader.
  answer = 0;
  EXPECT_EQ(uint32_t(render::LoadVertexShaderFile(ctx(), path, shader)), 0x8007000Eu);
  // The word held 0x4000 from the earlier loads, so a zero here shows that a refused creation
  // clears it.
  EXPECT_EQ(Read(shader), 0u);
  // A missing file passes its status on without a creation.
  memory().Write<uint32_t>(shader, 9);
  EXPECT_EQ(uint32_t(render::LoadPixelShaderFile(ctx(), GuestString("game:\\no.psu"), shader)), 0x80070006u);
  EXPECT_EQ(Read(shader), 0u);
  // Two successful loads and the refused one. The missing file added no fourth entry, so the
  // library was not asked.
  EXPECT_EQ(containers.size(), 3u);
}

TEST_F(ShaderFilesTest, EqualListsShareOneDeclaration) {
  // The first two lists differ only in the bytes after their end element, and the third only in
  // the usage of its second element, 5 instead of 10. The cache must ignore the first difference
  // and respect the second.
  const uint32_t a = List({{0, 0, 0x2A23B9, 0}, {0, 12, 0x182886, 10}}, 0x11);
  const uint32_t same_but_after_end = List({{0, 0, 0x2A23B9, 0}, {0, 12, 0x182886, 10}}, 0x77);
  const uint32_t other = List({{0, 0, 0x2A23B9, 0}, {0, 12, 0x182886, 5}});
  const uint32_t empty_a = List({}), empty_b = List({}, 0x55);
  console::platform().gfx().Clear();
  const uint32_t da = Declaration(a);
  EXPECT_NE(da, 0u);
  EXPECT_EQ(Declaration(same_but_after_end), da);
  const uint32_t dother = Declaration(other);
  EXPECT_NE(dother, da);
  // A list of nothing but its end element is cached like any other.
  const uint32_t dempty = Declaration(empty_a);
  EXPECT_EQ(Declaration(empty_b), dempty);
  EXPECT_EQ(Declaration(a), da);
  // Six requests lead to three creations: one for the shared list, one for the other usage and one
  // for the empty list.
  EXPECT_EQ(Count("GfxCreateVertexDeclaration"), 3u);
}

TEST_F(ShaderFilesTest, AListOfMoreThanSixteenElementsIsDeclaredWholeAndNotCached) {
  std::vector<std::array<uint32_t, 4>> many;
  // Seventeen elements is one more than a cache entry takes, the smallest list that has to go
  // round the cache.
  for (uint32_t i = 0; i < 17; ++i) many.push_back({0, 4 * i, 0x2C83A4, 5});
  const uint32_t list = List(many);
  console::platform().gfx().Clear();
  const uint32_t first = Declaration(list);
  ASSERT_NE(first, 0u);
  // The declaration has all seventeen, so the list was not cut to the sixteen that would fit.
  EXPECT_EQ(memory().View<console::GfxDeclaration>(first)->count, 17u);
  const uint32_t second = Declaration(list);
  // Asking again makes a second declaration, and the caller gets a different handle for the same
  // list.
  EXPECT_NE(second, first);
  EXPECT_EQ(Count("GfxCreateVertexDeclaration"), 2u);
  // Lists that fit are still cached after it.
  const uint32_t small = List({{0, 0, 0x2A23B9, 0}});
  EXPECT_EQ(Declaration(small), Declaration(small));
}

TEST_F(ShaderFilesTest, TheCacheIsFreedAtExit) {
  const uint32_t declaration = Declaration(List({{0, 0, 0x2A23B9, 0}}));
  // The global gives the address of the cache record, and the first word of that record is the
  // address of the block of entries.
  const uint32_t entries = memory().Read<uint32_t>(image::Read(image::kVertexDeclarationCache));
  ASSERT_NE(entries, 0u);
  console::RunExitList(ctx());
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kVertexDeclarationCache)), 0u);
  // The heap reports size 0 for an address that is no longer a live block, so this shows the
  // entries were freed and not merely forgotten.
  EXPECT_EQ(memory().heap().SizeOf(entries), 0u);
  EXPECT_NE(memory().heap().SizeOf(declaration), 0u);  // the declarations themselves stay
}

TEST_F(ShaderFilesTest, InitGameEffectsMakesTheEffectItsDeclarationsAndHandles) {
  memory().Write<uint32_t>(image::Read(image::kSecondDeviceWord), 0x1234);
  // The set-up is called with a null path below, which makes it load this file, so the file must
  // be in place first.
  WriteGameFile("Media\\Shaders\\game.fxo", "compiled effect");
  const uint64_t blocks = memory().heap().live_blocks();
  render::InitGameEffects(ctx(), 0, 0);
  const auto* s = memory().View<render::GameEffectState>(image::Read(image::kGameEffectState));
  EXPECT_EQ(s->device, 0x1234u);
  EXPECT_NE(s->effect, 0u);
  std::vector<uint32_t> handles;
  for (const auto& d : s->declarations) EXPECT_NE(uint32_t(d), 0u);
  for (const auto& p : s->parameters) handles.push_back(p);
  for (const auto& t : s->techniques) handles.push_back(t);
  std::sort(handles.begin(), handles.end());
  // Once sorted, equal handles would stand next to each other, so finding no such pair proves that
  // parameters and techniques all have different handles.
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
  // The smallest handle comes first after the sort, so if it is not zero, none of them is.
  EXPECT_NE(handles.front(), 0u);
  // The five declarations and the effect stay; the file's block is freed.
  EXPECT_EQ(memory().heap().live_blocks(), blocks + 6);
  // The effect's lists hold one, two, one, two and three elements.
  const uint32_t counts[] = {1, 2, 1, 2, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(memory().View<console::GfxDeclaration>(s->declarations[i])->count, counts[i]);
}

TEST_F(ShaderFilesTest, AnEffectThatCannotBeMadeIsFatal) {
  std::vector<std::string> messages;
  // The fatal routine receives the message in r3 and the path in r4. Both texts are copied before
  // the throw, which keeps the set-up from running on without an effect.
  Record(image::kRaiseFatalErrorEntry, [&](rex::PPCContext& c) {
    messages.push_back(Text(uint32_t(c.r[3])));
    messages.push_back(Text(uint32_t(c.r[4])));
    throw FatalRaised();
  });
  EXPECT_THROW(render::InitGameEffects(ctx(), GuestString("game:\\missing.fxo"), 0), FatalRaised);
  // The two texts in order: the message stored in the image, then the path as the caller gave it.
  EXPECT_EQ(messages, (std::vector<std::string>{image::Read(memory(), image::kFatalGameEffect), "game:\\missing.fxo"}));
}

TEST_F(ShaderFilesTest, RecordingSettersBindAndRemember) {
  console::platform().gfx().Clear();
  EXPECT_EQ(render::SetDeclarationCached(ctx(), 7, 0x10), 0u);
  EXPECT_EQ(render::SetVertexShaderCached(ctx(), 7, 0x20), 0u);
  // Handle 0 is accepted and reaches the library like any other, which is how a shader is unbound.
  EXPECT_EQ(render::SetPixelShaderCached(ctx(), 7, 0), 0u);
  EXPECT_EQ(render::SetPixelShaderCached(ctx(), 7, 0), 0u);  // the same handle binds again
  // Each setter also writes its handle into this record, in a field of its own.
  const auto* r = memory().View<render::RecordedShaderState>(image::Read(image::kRecordedShaderState));
  EXPECT_EQ(r->declaration, 0x10u);
  EXPECT_EQ(r->vertexShader, 0x20u);
  EXPECT_EQ(r->pixelShader, 0u);
  std::vector<std::string> names;
  for (const console::GfxCall& c : console::platform().gfx().calls()) names.push_back(c.name);
  // Four calls for four settings: the setters remember the handle but do not use it to skip a
  // repeated binding.
  EXPECT_EQ(names, (std::vector<std::string>{"GfxSetVertexDeclaration", "GfxSetVertexShader", "GfxSetPixelShader",
                                             "GfxSetPixelShader"}));
}

}  // namespace
}  // namespace zt::guest::testing

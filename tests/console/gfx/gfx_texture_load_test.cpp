// The texture library's loads: files of every kind read through the
// console's file system into textures in physical memory, in the asked
// format word; cube and volume files through the cube and volume load;
// refused files leave the caller's texture word alone.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "console/gfx/gfx.h"
#include "console/gfx/texture_files.h"
#include "console/sys/vfs.h"
#include "runtime/rex/logging.h"
#include "tests/console/console_fixture.h"
#include "tests/support/test_support.h"
#include "tools/game_copy_writer.h"
#include "tools/texture_file_writer.h"

namespace zt::console::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using tools::DdsData;
using tools::DdsFileSpec;
using tools::DdsKind;

// The device word every load in these tests is given; no test reads it back or builds a device
// behind it.
constexpr uint32_t kDevice = 0x40001000;
// Stored in the result word before a load. A successful load must replace it with a texture
// address, and a refused one must leave it as it is.
constexpr uint32_t kUntouched = 0xA5A5A5A5;

// With the defaults this gives a flat 32-bit image of depth 1. `levels` counts level 0, so 4 x 2
// with 3 levels holds 4 x 2, 2 x 1 and 1 x 1.
Bytes Dds(uint32_t w, uint32_t h, uint32_t levels, DdsKind kind = DdsKind::k2D, DdsData data = DdsData::kArgb32,
          uint32_t depth = 1) {
  DdsFileSpec spec;
  spec.width = w;
  spec.height = h;
  spec.levels = levels;
  spec.kind = kind;
  spec.data = data;
  spec.depth = depth;
  return tools::WriteDdsFile(spec);
}

// Each test writes host files into `dir`, names them by a "game:\" path, and reads the results
// back from console memory through `out`.
class GfxTextureLoadTest : public ConsoleTest {
 protected:
  GfxTextureLoadTest() {
    rex::RegisterLogCategory("core");
    // `dir` is a member, so it exists before this body runs. Files put there after the mount are
    // still found, because the tests call Put only later.
    platform().vfs().Mount("game", dir.path());
    out = Block(4);
  }

  void Put(const std::string& name, const Bytes& bytes) {
    zt::testing::WriteFile(dir.path() / name, std::string(bytes.begin(), bytes.end()));
  }
  // Gives the word the loads take as their path argument. The prefix must match the name mounted
  // in the constructor.
  uint32_t Path(const std::string& name) { return Text("game:\\" + name); }
  // The texture's texels as they lie in physical memory.
  Bytes Texels(uint32_t texture) {
    const GfxTextureHeader* t = memory.View<GfxTextureHeader>(texture);
    Bytes b(t->size);
    // The base word carries flag bits beside the address. They are masked off, or the read would
    // start at the wrong place.
    memory.ReadBytes(t->fetch.words[kFetchBaseWord] & ~kFetchFlagBits, b.data(), uint32_t(b.size()));
    return b;
  }

  zt::testing::TempDir dir;
  uint32_t out = 0;
};

TEST_F(GfxTextureLoadTest, EveryKindLoadsIntoPhysicalMemoryInTheAskedFormat) {
  const Bytes pattern = tools::TexturePattern(4, 2);
  // The two Ex kinds ask for a format word of their own. The other two pass none, so their cases
  // expect the default 0x18280186.
  enum Load { kPlain, kEx153, kEx154, kCubeOrVolume };
  struct Case {
    const char* name;
    Bytes file;
    Load load;
    uint32_t width, height, depth, levels;
    uint8_t dimension;
    uint32_t format;
  };
  // The block-compressed files expect the same format words as the plain pixel ones, since the
  // texels are stored decoded. Depth counts a cube's faces, hence 6 for sky.dds, and a volume's
  // slices at level 0, hence 4 for fog.dds.
  const Case cases[] = {
      {"a.dds", Dds(4, 2, 3), kPlain, 4, 2, 1, 3, kTexture2D, 0x18280186},
      {"bc1.dds", Dds(8, 8, 1, DdsKind::k2D, DdsData::kBc1), kEx154, 8, 8, 1, 1, kTexture2D, 0x1A200154},
      {"bc2.dds", Dds(4, 4, 1, DdsKind::k2D, DdsData::kBc2), kEx153, 4, 4, 1, 1, kTexture2D, 0x1A200153},
      {"bc3.dds", Dds(4, 4, 3, DdsKind::k2D, DdsData::kBc3), kPlain, 4, 4, 1, 3, kTexture2D, 0x18280186},
      {"sky.dds", Dds(4, 4, 2, DdsKind::kCube), kCubeOrVolume, 4, 4, 6, 2, kTextureCube, 0x18280186},
      {"fog.dds", Dds(4, 4, 2, DdsKind::kVolume, DdsData::kArgb32, 4), kCubeOrVolume, 4, 4, 4, 2, kTextureVolume,
       0x18280186},
      {"a.png", tools::WritePngFile(4, 2, pattern), kEx154, 4, 2, 1, 1, kTexture2D, 0x1A200154},
      {"a.jpg", tools::WriteJpegFile(4, 2, pattern), kEx153, 4, 2, 1, 1, kTexture2D, 0x1A200153},
      {"a.bmp", tools::WriteBmpFile(4, 2, pattern), kPlain, 4, 2, 1, 1, kTexture2D, 0x18280186},
      {"Icons.tga", tools::WriteIconSheetFile(4, 2, pattern), kPlain, 4, 2, 1, 1, kTexture2D, 0x18280186},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.name, c.file);
    // Reset for each case. Otherwise a load that returned kTexOk without writing its result would
    // pass with the texture of the case before.
    memory.Write<uint32_t>(out, kUntouched);
    uint32_t path = Path(c.name);
    // The Ex call passes 0 for width, height and levels, and the case then expects the file's own:
    // bc1.dds still comes out 8 x 8 with one level.
    uint32_t result = c.load == kPlain ? TexLoadFromFile(ctx, kDevice, path, out)
                      : c.load == kCubeOrVolume
                          ? TexLoadFromFileB(ctx, kDevice, path, out)
                          : TexLoadFromFileEx(ctx, kDevice, path, 0, 0, 0, 0, c.load == kEx153 ? 0x1A200153 : 0x1A200154,
                                              1, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, out);
    // Stops here on failure, because the word read next is used as an address.
    ASSERT_EQ(result, kTexOk);
    uint32_t texture = memory.Read<uint32_t>(out);
    ASSERT_NE(texture, kUntouched);
    const GfxTextureHeader* t = memory.View<GfxTextureHeader>(texture);
    EXPECT_EQ(t->kind, kResourceTexture);
    EXPECT_EQ(t->format, c.format);
    EXPECT_EQ(t->width, c.width);
    EXPECT_EQ(t->height, c.height);
    EXPECT_EQ(t->depth, c.depth);
    EXPECT_EQ(t->levels, c.levels);
    EXPECT_EQ(t->dimension, c.dimension);
    uint32_t base = t->fetch.words[kFetchBaseWord] & ~kFetchFlagBits;
    EXPECT_GE(base, 0xA0000000u) << "texels in physical memory";
    // The texels are the reader's, level after level, slice after slice.
    TextureFileResult decoded = DecodeTextureFile(c.file, c.name);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(Texels(texture), decoded.texture.texels);
  }
  // The pixel formats land as A, R, G, B bytes of the image's colours.
  memory.Write<uint32_t>(out, kUntouched);
  ASSERT_EQ(TexLoadFromFile(ctx, kDevice, Path("a.png"), out), kTexOk);
  Bytes png = Texels(memory.Read<uint32_t>(out));
  // The pattern is R, G, B, A and the texture A, R, G, B, so texel 1 (bytes 4 to 7) takes pattern
  // bytes 7, 4, 5, 6. PNG is lossless, so the match is exact.
  EXPECT_EQ((Bytes(png.begin() + 4, png.begin() + 8)),
            (Bytes{pattern[7], pattern[4], pattern[5], pattern[6]}));
  ASSERT_EQ(TexLoadFromFile(ctx, kDevice, Path("a.jpg"), out), kTexOk);
  Bytes jpg = Texels(memory.Read<uint32_t>(out));
  for (size_t i = 0; i < jpg.size(); i += 4) {
    // JPEG stores no alpha, so each texel must be opaque. Its colours are lossy, which is why the
    // next line allows a difference of 12.
    EXPECT_EQ(jpg[i], 255u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(jpg[i + 1 + k], pattern[i + k], 12) << "texel " << i / 4;
  }
}

TEST_F(GfxTextureLoadTest, FlatLoadsTakeTheFirstFaceAndExTakesItsOptions) {
  Bytes cube = Dds(4, 4, 2, DdsKind::kCube);
  Put("sky.dds", cube);
  ASSERT_EQ(TexLoadFromFile(ctx, kDevice, Path("sky.dds"), out), kTexOk);
  uint32_t flat = memory.Read<uint32_t>(out);
  EXPECT_EQ(memory.View<GfxTextureHeader>(flat)->dimension, kTexture2D);
  EXPECT_EQ(memory.View<GfxTextureHeader>(flat)->depth, 1u);
  TextureFileResult decoded = DecodeDds(cube);
  const Bytes& all = decoded.texture.texels;
  // A 4 x 4 face takes 64 bytes, so six faces fill 384 and level 1 starts there. Its 2 x 2 face
  // takes 16 bytes, up to 400. The flat texture therefore holds 80 bytes.
  Bytes first_faces(all.begin(), all.begin() + 64);                       // level 0, face 0
  first_faces.insert(first_faces.end(), all.begin() + 384, all.begin() + 400);  // level 1, face 0
  EXPECT_EQ(Texels(flat), first_faces);

  // Fewer levels than the file holds; a colour key turns its texels into
  // transparent black.
  Bytes dds = Dds(4, 4, 3);
  Put("keyed.dds", dds);
  Bytes texels = DecodeDds(dds).texture.texels;
  // The key is texel 1 of level 0 packed with alpha in the top byte, the order in which its bytes
  // lie in memory.
  uint32_t key = uint32_t(texels[4]) << 24 | uint32_t(texels[5]) << 16 | uint32_t(texels[6]) << 8 | texels[7];
  ASSERT_EQ(TexLoadFromFileEx(ctx, kDevice, Path("keyed.dds"), 4, 4, 2, 0, 0, 1, 0xFFFFFFFF, 0xFFFFFFFF, key, 0, 0,
                              out),
            kTexOk);
  uint32_t keyed = memory.Read<uint32_t>(out);
  EXPECT_EQ(memory.View<GfxTextureHeader>(keyed)->levels, 2u);
  EXPECT_EQ(memory.View<GfxTextureHeader>(keyed)->format, 0x18280186u) << "format 0: the loads' own";
  Bytes loaded = Texels(keyed);
  // Level 0 has 16 texels and level 1 has 4, so 80 bytes; the file's third level is left out. The
  // size must hold before the ranges below are taken.
  ASSERT_EQ(loaded.size(), 4u * (16 + 4));
  EXPECT_EQ((Bytes(loaded.begin() + 4, loaded.begin() + 8)), (Bytes{0, 0, 0, 0}));
  // Texel 0 keeps its value, so the key clears matching texels and not the whole image.
  EXPECT_EQ((Bytes(loaded.begin(), loaded.begin() + 4)), (Bytes(texels.begin(), texels.begin() + 4)));
}

TEST_F(GfxTextureLoadTest, UnreadableFilesAreRefusedAndLeaveTheTextureWordAlone) {
  Bytes dds = Dds(4, 4, 1);
  Put("whole.dds", dds);
  // The header stays intact and the data is one byte short, so only a check of the data's length
  // can refuse it.
  Put("cut.dds", Bytes(dds.begin(), dds.end() - 1));
  // The file exists but has no bytes, so the expected result is kTexFailed and not
  // kTexFileNotFound.
  Put("empty.png", {});
  Bytes lying = tools::WriteBmpFile(8, 8, tools::TexturePattern(8, 8));
  lying[22] = 64;  // says 64 rows, holds 8
  Put("lying.bmp", lying);
  Put("junk.tga", Bytes(64, 0));
  struct Case {
    const char* what;
    std::string name;
    int load;  // 0 plain, 1 cube or volume, 2 Ex with `format`, `width`
    uint32_t format, width;
    uint32_t result;
  };
  // whole.dds does exist in the root, so a resolver that merely dropped the ".." would find it and
  // fail the second case. The last four cases use the same good file, so what is refused there is
  // the request, not the data.
  const Case cases[] = {
      {"no such file", "missing.dds", 0, 0, 0, kTexFileNotFound},
      {"a path leaving the root", "..\\whole.dds", 0, 0, 0, kTexFileNotFound},
      {"cut in its data", "cut.dds", 0, 0, 0, kTexFailed},
      {"empty", "empty.png", 0, 0, 0, kTexFailed},
      {"a header that lies about its size", "lying.bmp", 0, 0, 0, kTexFailed},
      {"no texture kind", "junk.tga", 0, 0, 0, kTexFailed},
      {"a 2D file for the cube and volume load", "whole.dds", 1, 0, 0, kTexFailed},
      {"an unknown format word", "whole.dds", 2, 0x12345678, 0, kTexFailed},
      {"a format word of another texel layout", "whole.dds", 2, 0x1A20005A, 0, kTexFailed},
      {"a size other than the file's", "whole.dds", 2, 0x1A200154, 8, kTexFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memory.Write<uint32_t>(out, kUntouched);
    uint32_t path = Path(c.name);
    // The Ex call passes `width` for the height too, so 8 asks for 8 x 8 from a 4 x 4 file, while
    // 0 leaves the size to the file and only the format word is tested.
    uint32_t result = c.load == 0   ? TexLoadFromFile(ctx, kDevice, path, out)
                      : c.load == 1 ? TexLoadFromFileB(ctx, kDevice, path, out)
                                    : TexLoadFromFileEx(ctx, kDevice, path, c.width, c.width, 0, 0, c.format, 1,
                                                        0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, out);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(memory.Read<uint32_t>(out), kUntouched);
  }
  // The whole file still loads.
  EXPECT_EQ(TexLoadFromFile(ctx, kDevice, Path("whole.dds"), out), kTexOk);
}

}  // namespace
}  // namespace zt::console::testing

namespace zt::console::testing {
namespace {

// The synthetic game copy's texture files are real files of their kind;
// the renderer's first start-up texture is a cube for the cube load.
TEST(GfxTextureGameCopy, EveryTextureFileDecodes) {
  zt::testing::TempDir copy;
  std::string error;
  ASSERT_TRUE(tools::WriteSyntheticGameCopy(copy.path(), {}, &error)) << error;
  // Counts the files decoded, so that a copy without textures cannot pass by never entering the
  // checks.
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(copy.path())) {
    std::string ext = entry.path().extension().string();
    // The match is exact and lower case; a file with an upper-case extension would be skipped and
    // not counted.
    if (ext != ".dds" && ext != ".png" && ext != ".jpg" && ext != ".bmp" && ext != ".tga") continue;
    std::string text = zt::testing::ReadFile(entry.path());
    // The span only views the bytes of `text`, which must stay alive and unchanged during the
    // decode.
    TextureFileResult r = DecodeTextureFile(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                                            entry.path().filename().string());
    EXPECT_TRUE(r.ok) << entry.path() << ": " << r.error;
    // The cube is picked out by its exact file name, and every other texture in the copy must
    // decode as 2D.
    bool cube = entry.path().filename() == "scene_cube.dds";
    EXPECT_EQ(r.texture.dimension, cube ? kTextureCube : kTexture2D) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 6);
}

}  // namespace
}  // namespace zt::console::testing

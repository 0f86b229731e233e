// Resource bundles: loading and fixing up, lookup by name, release, and the
// damaged files refused with the bundle left empty.
#include <bit>
#include <string>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/render/packed_resource.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/data_fixture.h"
#include "tools/bundle_writer.h"

namespace zt::guest::testing {
namespace {

using render::PackedResource;
using tools::BundleEntry;

// Fixture for bundle tests. Each test builds a file image with the bundle writer, Load stores it
// as a game file and runs the guest loader on it, and the result is read through B, Find and
// Empty. One bundle object in guest memory serves the whole test and is constructed before
// anything is loaded into it.
class PackedResourceTest : public DataTest {
 protected:
  PackedResourceTest() : bundle(Block(sizeof(PackedResource))) { render::PackedResourceConstruct(ctx(), bundle); }

  // Returns the loader's status, 0 for success. Each call puts one path text on the guest heap
  // that is not freed here, and Find does the same with its name; the tests that count live blocks
  // allow for these.
  uint32_t Load(const std::vector<uint8_t>& bytes) {
    WriteGameFile("b.xpr", std::string(bytes.begin(), bytes.end()));
    return render::PackedResourceLoad(ctx(), bundle, GuestString("game:\\b.xpr"));
  }
  uint32_t Find(const std::string& name) { return render::PackedResourceFind(ctx(), bundle, GuestString(name)); }
  const PackedResource& B() { return *memory().View<PackedResource>(bundle); }
  // All six fields must be zero, so a block freed but still pointed at, or a stale size, counts as
  // not empty.
  bool Empty() {
    const PackedResource& b = B();
    return b.headerBlock == 0 && b.headerSize == 0 && b.dataBlock == 0 && b.dataSize == 0 && b.records == 0 &&
           b.recordCount == 0;
  }
  // Four bytes a texel, all with the same value, so one byte read from the data block tells which
  // texture it came from: 4 x 2 gives 32 bytes of fill.
  static BundleEntry Texture(std::string name, uint32_t w, uint32_t h, uint8_t fill) {
    BundleEntry e;
    e.name = std::move(name);
    e.width = w;
    e.height = h;
    e.texels.assign(w * h * 4, fill);
    return e;
  }
  // The header bytes go into the file as given, which lets a test compare them after the load.
  static BundleEntry Other(std::string name, std::vector<uint8_t> header) {
    BundleEntry e;
    e.name = std::move(name);
    e.type = 0x56420000;  // not a texture
    e.header = std::move(header);
    return e;
  }

  uint32_t bundle;
};

TEST_F(PackedResourceTest, ATexturesHeaderPointsIntoTheDataBlockAndServesAsItsHandle) {
  ASSERT_EQ(Load(tools::WriteBundle({Texture("sky", 4, 2, 0x11), Texture("Water", 8, 8, 0x22)})), 0u);
  ASSERT_EQ(B().recordCount, 2u);
  // The header block opens with a word holding the record count, so the table begins 4 bytes in.
  EXPECT_EQ(B().records, B().headerBlock + 4);
  EXPECT_EQ(B().dataBlock % 4096, 0u);
  const uint32_t water = Find("water");
  ASSERT_NE(water, 0u);
  const auto* t = memory().View<console::GfxTextureHeader>(water);
  const uint32_t base = t->fetch.words[console::kFetchBaseWord] & ~console::kFetchFlagBits;
  // The first texture has only 32 bytes of texels, yet the second starts 4096 further on: each
  // texture's data begins on a 4096-byte boundary.
  EXPECT_EQ(base, B().dataBlock + 4096);  // the second texture's data
  EXPECT_EQ(memory().Read<uint8_t>(base), 0x22);
  // The name offsets became addresses.
  const auto* record = memory().View<render::BundleRecord>(B().records + 16);
  EXPECT_EQ(Text(record->name), "Water");
  // The graphics library takes the header as a texture.
  uint32_t lock[3] = {};
  uint32_t out = Block(12);
  // Locking level 0 fills three words at out, and the third is the address of the texels, which
  // must be the base found in the header.
  console::GfxLockTextureRect(ctx(), water, 0, out, 0, 0);
  for (int i = 0; i < 3; ++i) lock[i] = memory().Read<uint32_t>(out + 4 * i);
  EXPECT_EQ(lock[2], base);
}

TEST_F(PackedResourceTest, LookupIgnoresCaseTakesTheFirstOfEqualNamesAndMissesGiveZero) {
  ASSERT_EQ(Load(tools::WriteBundle({Texture("Glow", 1, 1, 1), Texture("GLOW", 1, 1, 2), Texture("x", 1, 1, 3)})),
            0u);
  // A record's header offset stays relative to the header block after the load, unlike its name,
  // which becomes an address. The block's address is therefore added here.
  const uint32_t first = B().headerBlock + memory().View<render::BundleRecord>(B().records)->headerOffset;
  EXPECT_EQ(Find("glow"), first);
  EXPECT_EQ(Find("gLoW"), first);
  // The start of a name is not a match; the whole name has to agree.
  EXPECT_EQ(Find("glo"), 0u);
  // A null name is answered with 0, just like a name that is not found.
  EXPECT_EQ(render::PackedResourceFind(ctx(), bundle, 0), 0u);
}

TEST_F(PackedResourceTest, OnlyTextureRecordsAreMoved) {
  // The first word would change if the loader added the data block's address to it as it does for
  // a texture, so getting the same eight bytes back shows that the record was left alone.
  const std::vector<uint8_t> raw = {0, 0, 0x10, 0x00, 0xAA, 0xBB, 0xCC, 0xDD};
  ASSERT_EQ(Load(tools::WriteBundle({Other("table", raw), Texture("t", 2, 2, 7)})), 0u);
  const uint32_t header = Find("TABLE");
  ASSERT_NE(header, 0u);
  std::vector<uint8_t> stored(raw.size());
  memory().ReadBytes(header, stored.data(), uint32_t(stored.size()));
  EXPECT_EQ(stored, raw);
}

TEST_F(PackedResourceTest, AnEmptyBundleLoadsAndReleasesToNothing) {
  // Counted before the path and name texts are made, so those two are the whole difference at the
  // end.
  const uint64_t blocks = memory().heap().live_blocks();
  ASSERT_EQ(Load(tools::WriteBundle({})), 0u);
  EXPECT_EQ(B().recordCount, 0u);
  // With no data there is no data block at all, rather than a block of size zero.
  EXPECT_EQ(B().dataBlock, 0u);
  EXPECT_EQ(Find("anything"), 0u);
  render::PackedResourceRelease(ctx(), bundle);
  EXPECT_TRUE(Empty());
  // Releasing a bundle that holds nothing frees nothing and stays empty.
  render::PackedResourceRelease(ctx(), bundle);
  EXPECT_TRUE(Empty());
  EXPECT_EQ(memory().heap().live_blocks(), blocks + 2);  // only the test's two texts remain
}

TEST_F(PackedResourceTest, ReleaseFreesBothBlocks) {
  const uint64_t blocks = memory().heap().live_blocks();
  ASSERT_EQ(Load(tools::WriteBundle({Texture("a", 16, 16, 5)})), 0u);
  // Release clears the field, so the address is kept for the check after it.
  const uint32_t data = B().dataBlock;
  render::PackedResourceRelease(ctx(), bundle);
  EXPECT_TRUE(Empty());
  EXPECT_EQ(memory().heap().live_blocks(), blocks + 1);  // the path text
  EXPECT_FALSE(memory().physical().Free(data));           // already given back
}

TEST_F(PackedResourceTest, DamagedFilesAreRefusedAndLeaveTheBundleEmpty) {
  // The file is a 12-byte file header, then the header block, then the data. In the block a 4-byte
  // count comes before 16-byte records, each with its header offset at byte 4 and its name offset
  // at byte 12. The first record's header offset is thus at 12 + 8 and the second's name at 12 +
  // 32.
  const std::vector<uint8_t> good = tools::WriteBundle({Texture("a", 2, 2, 1), Other("b", {1, 2, 3, 4})});
  // Returns a copy of the good file with one word replaced, highest byte first as the format
  // stores it, so every case carries exactly the damage it names.
  auto with_word = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
    return b;
  };
  auto word = [&](size_t at) {
    return (uint32_t(good[at]) << 24) | (uint32_t(good[at + 1]) << 16) | (uint32_t(good[at + 2]) << 8) | good[at + 3];
  };
  // The size of the header block, without the 12 bytes in front of it. Offsets inside the block
  // are valid only below this value.
  const uint32_t header_size = word(4);
  const uint32_t texture_header = word(12 + 8);  // the first record's header offset
  // The second record's name is the block's last byte, made not zero.
  std::vector<uint8_t> unterminated = with_word(12 + 32, header_size - 1);
  unterminated[12 + header_size - 1] = 'x';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string failure;  // the start of the failure a caller that stops names
  };
  const std::string sizes = "is refused: its sizes do not fit the file (";
  // The bad values sit just past a limit where they can: a header offset equal to header_size is
  // the first one outside the block, and the data is short by a single byte. The cases whose
  // failure is only the common opening leave the exact reason open.
  const Case cases[] = {
      {"no file", {}, "cannot be opened"},
      {"wrong magic", with_word(0, 0x58505233), "is refused: not a resource bundle (its mark is 58505233)"},
      {"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 8),
       "is cut short: 12 bytes asked at offset 0, 8 got"},
      {"data past the end", std::vector<uint8_t>(good.begin(), good.end() - 1),
       sizes + std::to_string(header_size) + " header and "},
      {"header size past the end", with_word(4, 0x7FFFFFF0), sizes + "2147483632 header and "},
      {"record count past the block", with_word(12, 1000), "is refused: "},
      {"header offset outside the block", with_word(12 + 8, header_size), "is refused: "},
      {"name offset outside the block", with_word(12 + 16, header_size + 4), "is refused: "},
      {"name without its zero", unterminated, "is refused: "},
      // The load rewrites texture headers in place: neither the records nor
      // a name may lie under one.
      {"texture header over the record table", with_word(12 + 8, 4), "is refused: "},
      {"name inside a texture header", with_word(12 + 32, texture_header + 8), "is refused: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Constructed afresh so that each case starts from an empty bundle, whatever the one before
    // left in it.
    render::PackedResourceConstruct(ctx(), bundle);
    uint32_t result;
    // No bytes stands for no file, so the load is pointed at a path that is not written, instead
    // of at an empty file.
    if (c.bytes.empty()) {
      result = render::PackedResourceLoad(ctx(), bundle, GuestString("game:\\missing.xpr"));
    } else {
      result = Load(c.bytes);
    }
    // The same general failure status is returned for every kind of damage; only the failure text
    // tells them apart.
    EXPECT_EQ(result, 0x80004005u);
    EXPECT_TRUE(Empty());
    const std::string failure = render::LastBundleFailure();
    EXPECT_TRUE(failure.starts_with(c.failure)) << failure;
    // The common opening alone would satisfy the check above for several cases, so the text must
    // also be longer than it.
    EXPECT_GT(failure.size(), std::string("is refused: ").size()) << "a reason is given";
  }
}

TEST_F(PackedResourceTest, RecordsSharingNamesAndHeadersAreCheckedInStepsThatFollowTheBlock) {
  // A header block of `count` texture records over one shared header, and
  // names that all start on one long name or each of their own: the check
  // reads each name's bytes once and looks each header up among the names,
  // rather than every name to its end and every header against every name.
  const uint32_t header_bytes = sizeof(console::GfxTextureHeader);
  const struct {
    const char* what;
    uint32_t count;
    uint32_t name_length;  // > 0: all on one name; 0: each its own
    bool name_under_header;
  } cases[] = {
      {"one long name for all", 4000, 100000, false},
      {"a name each", 4000, 0, false},
      {"a name each, the last under the header", 4000, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With 4000 records of 16 bytes the table ends at 4 + 64000 = 64004, where the one shared
    // header lies, followed by the names.
    const uint32_t table_end = 4 + c.count * render::kBundleRecordSize;
    const uint32_t names = table_end + header_bytes;
    const uint32_t name_bytes = c.name_length > 0 ? c.name_length + 1 : 8 * c.count;
    const uint32_t size = names + name_bytes;
    const uint32_t block = Block(size);
    // The block of names is filled without a single zero, so a name ends only where the loop below
    // writes one.
    memory().Fill(block + names, 'n', name_bytes);
    memory().Write<uint32_t>(block, c.count);
    for (uint32_t i = 0; i < c.count; ++i) {
      auto* r = memory().View<render::BundleRecord>(block + 4 + i * render::kBundleRecordSize);
      r->type = render::kBundleTextureType << 16;
      r->headerOffset = table_end;
      r->name = c.name_length > 0 ? names : names + 8 * i;
      // On one shared name every round writes the same final zero. With separate names each has 8
      // bytes, seven letters and its zero.
      memory().Write<uint8_t>(block + (c.name_length > 0 ? names + c.name_length : names + 8 * i + 7), 0);
    }
    if (c.name_under_header) {
      // The last record's name starts on the final byte of the shared header. Being last, it is
      // found only by a check that covers every record.
      memory().View<render::BundleRecord>(block + 4 + (c.count - 1) * render::kBundleRecordSize)->name =
          table_end + header_bytes - 1;
    }
    uint64_t steps = 0;
    const char* reason = render::CheckBundleRecords(memory(), block, size, &steps);
    if (c.name_under_header) {
      EXPECT_STREQ(reason, "a name inside a resource header");
    } else {
      EXPECT_EQ(reason, nullptr) << reason;
    }
    // The width of 4000 is 12 bits, so lookups by halving cost about 48000 steps on top of one
    // pass over the block. For the long name the limit is a little over 848000, while reading it
    // to its end for each record would take about 400 million.
    const uint64_t work = size + uint64_t(c.count) * std::bit_width(c.count);
    EXPECT_LE(steps, 4 * work) << work;
  }
}

TEST_F(PackedResourceTest, AHeaderThatDoesNotDecodeGetsAPlaceholder) {
  BundleEntry bad = Texture("odd", 4, 4, 9);
  bad.format = 0x12345678;  // not a format of the library
  // The load still succeeds: one texture that cannot be decoded does not cost the rest of the
  // bundle.
  ASSERT_EQ(Load(tools::WriteBundle({bad})), 0u);
  const uint32_t header = Find("odd");
  const auto* t = memory().View<console::GfxTextureHeader>(header);
  EXPECT_EQ(t->kind, console::kResourceTexture);
  // The placeholder is 1 x 1 in place of the stated 4 x 4, and it points at the texture's own
  // data, which as the first in the file is the start of the data block.
  EXPECT_EQ(t->width, 1);
  EXPECT_EQ(t->height, 1);
  EXPECT_EQ(t->fetch.words[console::kFetchBaseWord] & ~console::kFetchFlagBits, B().dataBlock);
}

}  // namespace
}  // namespace zt::guest::testing

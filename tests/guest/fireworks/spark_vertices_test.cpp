// The spark jobs' vertex slices: together they write every live spark once
// at its running number, the same bytes on one thread or four, never past
// the buffer; and the bytes of one spark's quad.
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/particle_worker.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/sincos.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

// Builds blocks of sparks in the pool, runs the slice or job functions over them and reads back
// the vertex buffer they fill. A live spark's running number counts through the blocks in table
// order, and its quad starts at that number times kSparkVertexBytes.
class SparkVerticesTest : public SparkTest {
 protected:
  SparkVerticesTest() {
    // With an identity view the quads' right and up axes are plain x and y, so an unturned corner
    // lies at the spark's position plus or minus its size.
    for (int i = 0; i < 4; ++i) pool()->frameView.m[i][i] = 1.0f;
  }
  uint32_t Next() const { return pool()->vertexData[NextBufferIndex(*pool())]; }
  // Words 0 to 2 of a vertex are the position, 4 and 5 the texture coordinates and 6 the emitter's
  // param. Word 3 is the packed colour, which the tests read as an integer instead.
  float VertexFloat(uint32_t spark, uint32_t vertex, uint32_t word) const {
    return memory().Read<float>(Next() + spark * kSparkVertexBytes + vertex * kVertexBytes + 4 * word);
  }
  // Blocks of the given counts; spark g of the concatenation sits at x = g.
  uint32_t Sparks(std::initializer_list<int32_t> counts, uint32_t e = 0) {
    if (e == 0) e = NewEmitter();
    uint32_t g = 0;
    for (int32_t count : counts) {
      // A count of 0 still takes a block, which puts an empty one in the slices' way without using
      // up a number.
      uint32_t b = BlockOf(e, count);
      for (int32_t i = 0; i < count; ++i) block(b)->sparks[i].position[0] = float(g++);
    }
    return g;
  }
  void AllSlices() {
    for (const SparkJobSlice& s : kSparkJobSlices) SparkVertexSlice(ctx(), pool_address(), s.first, s.stride);
  }
  // Raw bytes as they lie in console memory. Comparing these and not floats also tells 0.0 from
  // -0.0 and a swapped byte order from the right one.
  std::vector<uint8_t> NextBytes(uint32_t size) const {
    std::vector<uint8_t> bytes(size);
    memory().ReadBytes(Next(), bytes.data(), size);
    return bytes;
  }
};

TEST_F(SparkVerticesTest, TheFourSlicesWriteEveryLiveSparkOnceAtItsNumber) {
  // 146 sparks in all; the block of 128 starts at number 1 + 5 + 0 = 6, so a slice has to carry
  // its stride across block borders.
  const uint32_t total = Sparks({1, 5, 0, 128, 3, 2, 7});
  memory().Fill(Next(), 0xEE, (total + 4) * kSparkVertexBytes);
  AllSlices();
  for (uint32_t g = 0; g < total; ++g) {
    // The emitter has no size here, so all four corners fall on the spark itself and x is its
    // number at each of them.
    for (uint32_t v = 0; v < 4; ++v) ASSERT_EQ(VertexFloat(g, v, 0), float(g)) << g << " " << v;
  }
  std::vector<uint8_t> after = NextBytes((total + 4) * kSparkVertexBytes);
  for (uint32_t i = total * kSparkVertexBytes; i < after.size(); ++i) ASSERT_EQ(after[i], 0xEE) << i;
  // Each slice alone writes only its own numbers.
  memory().Fill(Next(), 0xEE, total * kSparkVertexBytes);
  SparkVertexSlice(ctx(), pool_address(), 3, 6);
  for (uint32_t g = 0; g < total; ++g) {
    // A quad's first byte is the top byte of a big-endian x. For the numbers 0 to 145 that is 0x00
    // or 0x3F to 0x43, so 0xEE can only be the fill. Slice 3 of stride 6 writes 3, 9, 15 and so
    // on.
    EXPECT_EQ(memory().Read<uint8_t>(Next() + g * kSparkVertexBytes) != 0xEE, g % 6 == 3) << g;
  }
}

TEST_F(SparkVerticesTest, FourThreadsWriteTheSameBufferAsOne) {
  uint32_t e = NewEmitter();
  // Size and spin make the corners depend on the spark's angle, so a quad built with another
  // spark's angle shows up in the bytes.
  emitter(e)->sizeBirth = 0.5f;
  emitter(e)->spinRate = 1.0f;
  const uint32_t total = Sparks({100, 17, 128, 1, 64}, e);
  for (uint32_t k = 0; k < uint32_t(pool()->usedBlocks); ++k) {
    SparkBlock* b = block(pool()->blockTable[k]);
    for (int32_t i = 0; i < b->count; ++i) b->sparks[i].angle = 0.01f * float(i);
  }
  AllSlices();
  const std::vector<uint8_t> one = NextBytes(total * kSparkVertexBytes);
  // Wiped, so that bytes left by the first run cannot pass for the threads' work.
  memory().Fill(Next(), 0, total * kSparkVertexBytes);
  std::vector<std::shared_ptr<rex::kernel::GuestThread>> threads;
  for (const SparkJobSlice& s : kSparkJobSlices) {
    rex::kernel::ThreadParams params;
    // The slice is captured by value, and each thread works with its own context `c` rather than
    // the test's ctx().
    params.host_entry = [this, s](rex::PPCContext& c) -> uint32_t {
      SparkVertexSlice(c, pool_address(), s.first, s.stride);
      return 0;
    };
    std::shared_ptr<rex::kernel::GuestThread> thread;
    std::string error;
    ASSERT_NE(env().kernel().CreateThread(std::move(params), &error, &thread), 0u) << error;
    threads.push_back(thread);
  }
  // The buffer is compared only after every thread has ended; the time limit turns a stuck thread
  // into a failure.
  for (auto& t : threads) ASSERT_TRUE(t->Join(std::chrono::seconds(10)));
  EXPECT_EQ(NextBytes(total * kSparkVertexBytes), one);
}

TEST_F(SparkVerticesTest, OneSparksQuad) {
  pool()->frameView.m[0][0] = 2.0f;  // rows are made unit length
  pool()->frameView.m[1][1] = 0.5f;
  uint32_t e = NewEmitter();
  emitter(e)->sizeBirth = 2.0f;
  emitter(e)->sizeDeath = 0.0f;
  emitter(e)->paramBirth = 4.0f;
  emitter(e)->paramDeath = 2.0f;
  emitter(e)->texRow = 2;
  // At life 0.5 the size is 0 + 0.5 x (2 - 0) = 1 and the param 2 + 0.5 x (4 - 2) = 3.
  uint32_t b = BlockOf(e, 1, 0.5f);
  Spark& s = block(b)->sparks[0];
  s.position[0] = 10.0f;
  s.position[1] = 20.0f;
  s.position[2] = 30.0f;
  s.colour = 0xFFFFFFFFu;
  SparkVertexSlice(ctx(), pool_address(), 0, 1);
  const float h = image::Read(memory(), image::kSparkRowHeight);
  // The corners run (-1, -1), (-1, 1), (1, 1), (1, -1) about the spark, so x is 9 or 11 and y 19
  // or 21. Texture row 2 spans 2h to 3h.
  const float expected[4][6] = {
      {9, 19, 30, 0, 2 * h, 3}, {9, 21, 30, 0, 3 * h, 3}, {11, 21, 30, 1, 3 * h, 3}, {11, 19, 30, 1, 2 * h, 3}};
  for (uint32_t v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(VertexFloat(0, v, w), expected[v][w]);
    EXPECT_EQ(memory().Read<uint32_t>(Next() + v * kVertexBytes + 12), 0xFFFFFFFFu);  // no keys: as it was
    // The table leaves out the colour, so its columns 3 to 5 are the vertex's words 4 to 6.
    EXPECT_EQ(VertexFloat(0, v, 4), expected[v][3]);
    EXPECT_EQ(VertexFloat(0, v, 5), expected[v][4]);
    EXPECT_EQ(VertexFloat(0, v, 6), expected[v][5]);
  }
}

TEST_F(SparkVerticesTest, ASpinningEmittersQuadsTurnAboutTheViewAxis) {
  struct Case {
    float spin;
    float x0, y0;  // the first corner, -(R + U) unturned
  };
  // A quarter turn about the viewing axis takes (-1, -1) to (1, -1).
  for (const Case c : {Case{1.0f, 1.0f, -1.0f}, Case{0x1p-24f, -1.0f, -1.0f}, Case{0.0f, -1.0f, -1.0f}}) {
    SCOPED_TRACE(c.spin);
    ResetParticleSystem(ctx(), pool_address(), 0.0f);
    uint32_t e = NewEmitter();
    emitter(e)->sizeBirth = 1.0f;
    // The spin rate only decides whether the quad turns; how far comes from the spark's angle.
    // 2^-24 is not zero but lies under the 2^-23 limit, so it counts as still.
    emitter(e)->spinRate = c.spin;
    uint32_t b = BlockOf(e, 1);
    block(b)->sparks[0].angle = float(std::numbers::pi / 2);
    SparkVertexSlice(ctx(), pool_address(), 0, 1);
    // Sine and cosine are approximated by short polynomials, so the turned corner is near its
    // place and not exactly on it.
    EXPECT_NEAR(VertexFloat(0, 0, 0), c.x0, 2e-3f);
    EXPECT_NEAR(VertexFloat(0, 0, 1), c.y0, 2e-3f);
  }
}

TEST_F(SparkVerticesTest, NothingIsWrittenPastTheBufferWhateverTheCountsSay) {
  uint32_t e = NewEmitter();
  for (int k = 0; k < 550; ++k) BlockOf(e, 128);  // 70,400 sparks
  // Marking the buffer's last quad shows that the slices reach the end; one that stopped early
  // would otherwise pass the check on the bytes behind it.
  memory().Fill(Next() + kVertexBufferBytes - kSparkVertexBytes, 0xEE, kSparkVertexBytes);
  const uint32_t end = Next() + kVertexBufferBytes;
  // The allocation is larger than the buffer, and the bytes behind it are expected to stay zero.
  // Without any slack the loops below would check nothing.
  const uint32_t slack = memory().physical().SizeOf(Next()) - kVertexBufferBytes;
  ASSERT_GT(slack, 0u);
  AllSlices();
  EXPECT_NE(memory().Read<uint8_t>(end - kSparkVertexBytes), 0xEE);  // spark 69,999 written
  for (uint32_t i = 0; i < slack; ++i) ASSERT_EQ(memory().Read<uint8_t>(end + i), 0) << i;
  memory().Fill(Next() + kVertexBufferBytes - kSparkVertexBytes, 0xEE, kSparkVertexBytes);
  for (uint32_t job = 0; job < kSparkJobs; ++job) SparkJobVertices(ctx(), pool_address(), job);
  EXPECT_NE(memory().Read<uint8_t>(end - kSparkVertexBytes), 0xEE);
  for (uint32_t i = 0; i < slack; ++i) ASSERT_EQ(memory().Read<uint8_t>(end + i), 0) << i;
}

// The quads of a whole frame computed spark by spark from the pieces the
// slices are made of: the key list read from console memory, the rotation
// with its three lanes, the library's rounding.
std::vector<uint8_t> PlainFrame(const rex::Memory& m, const ParticleSystem& p) {
  const SparkConstants k = SparkConstants::Load(m);
  const scene::ShortPolynomials poly = scene::ReadShortPolynomials(m);
  const float period = image::Read(m, image::kAngleWrapConstants[1]);
  const float inverse = image::Read(m, image::kAngleWrapConstants[3]);
  const float h = image::Read(m, image::kSparkRowHeight);
  float rows[3][3];
  for (int r = 0; r < 3; ++r) {
    const float x = p.frameView.m[r][0], y = p.frameView.m[r][1], z = p.frameView.m[r][2];
    const float d = x * x + y * y + z * z;
    // A reciprocal root and one Newton step. For d = 4, f is 0.5 and the step keeps it: 0.5 x (1.5
    // - 0.5 x 4 x 0.25) = 0.5. For other lengths it can move the last bits, which a comparison by
    // bytes sees.
    float f = 1.0f / std::sqrt(d);
    f = f * (1.5f - 0.5f * d * f * f);
    rows[r][0] = x * f, rows[r][1] = y * f, rows[r][2] = z * f;
  }
  float corners[4][3];
  for (int i = 0; i < 3; ++i) {
    const float R = rows[0][i], U = rows[1][i];
    corners[0][i] = -(R + U), corners[1][i] = U - R, corners[2][i] = R + U, corners[3][i] = R - U;
  }
  const scene::Vec4 axis = {{rows[2][0], rows[2][1], rows[2][2], 0.0f}};
  std::vector<uint8_t> out;
  for (int32_t position = 0; position < p.usedBlocks; ++position) {
    const SparkBlock& b = *m.View<SparkBlock>(p.blockTable[position]);
    const Emitter& e = *m.View<Emitter>(b.owner);
    for (int32_t i = 0; i < b.count; ++i) {
      // Equality is enough to stop on: each spark adds one whole quad and the buffer holds a whole
      // number of them, so the size lands on the limit.
      if (out.size() == kVertexBufferBytes) return out;
      const Spark& s = b.sparks[i];
      const float life = s.life;
      // Life runs from 1 at birth down to 0 at death, so the mix starts from the death value. The
      // key list goes by age instead, 1 - life.
      const float size = float(e.sizeDeath) + life * (float(e.sizeBirth) - float(e.sizeDeath));
      const float param = float(e.paramDeath) + life * (float(e.paramBirth) - float(e.paramDeath));
      const uint32_t colour = TintColour(s.colour, KeyListValue(e.keys, k.one - life, k.one), k);
      float offsets[4][3];
      std::memcpy(offsets, corners, sizeof(offsets));
      if (std::fabs(float(e.spinRate)) >= 0x1p-23f) {
        // Takes off the nearest whole number of periods, since a spark's angle may be many turns
        // from zero.
        const float a = float(s.angle) - period * std::nearbyint(float(s.angle) * inverse);
        const scene::Mat4 q = scene::RotationAxis(poly, axis, scene::Vec4{{a, a, a, a}});
        for (int c = 0; c < 4; ++c) {
          for (int x = 0; x < 3; ++x) {
            offsets[c][x] = q.m[0][x] * corners[c][0] + q.m[1][x] * corners[c][1] + q.m[2][x] * corners[c][2];
          }
        }
      }
      const float row = float(int32_t(e.texRow));
      const float us[4] = {k.zero, k.zero, k.one, k.one};
      // Written as h + h * row, not h * (row + 1), because the two can round differently.
      const float vs[4] = {h * row, h + h * row, h + h * row, h * row};
      for (int c = 0; c < 4; ++c) {
        uint8_t v[kVertexBytes];
        for (int x = 0; x < 3; ++x) rex::store_be<float>(v + 4 * x, float(s.position[x]) + size * offsets[c][x]);
        rex::store_be<uint32_t>(v + 12, colour);
        rex::store_be<float>(v + 16, us[c]);
        rex::store_be<float>(v + 20, vs[c]);
        rex::store_be<float>(v + 24, param);
        out.insert(out.end(), v, v + kVertexBytes);
      }
    }
  }
  return out;
}

TEST_F(SparkVerticesTest, AFrameOfSeventyThousandSparksIsTheSparkBySparkFrameByteForByte) {
  // A turned and scaled view; emitters still and spinning, with no keys,
  // two or three; sparks of every life, angle and colour, past the cap.
  const float view[3][3] = {{0.8f, 0.6f, 0.0f}, {-0.3f, 0.4f, 1.2f}, {0.36f, -0.48f, 0.5f}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) pool()->frameView.m[r][c] = view[r][c];
  }
  std::vector<uint32_t> emitters;
  for (int i = 0; i < 6; ++i) {
    const uint32_t e = NewEmitter();
    Emitter* v = emitter(e);
    v->sizeBirth = 0.5f + 0.25f * float(i);
    v->sizeDeath = 0.125f * float(i);
    v->paramBirth = float(i);
    v->paramDeath = 1.0f / float(i + 3);
    v->texRow = i % 4;
    // Two emitters of each kind: still, spinning, and turning backwards at 2^-22, just above the
    // limit below which quads stay unturned.
    v->spinRate = i % 3 == 0 ? 0.0f : i % 3 == 1 ? 2.5f : -0x1p-22f;
    const uint32_t value = memory().heap().Allocate(16);
    // Gives 0, 2 or 3 keys for i % 3 of 0, 1 or 2.
    for (int key = 0; key < i % 3 + (i % 3 != 0); ++key) {
      for (uint32_t lane = 0; lane < 4; ++lane) memory().Write<float>(value + 4 * lane, 0.2f * float(key + lane) + 0.1f);
      EmitterAddKey(ctx(), e + kKeyListOffset, value, 0.3f + 0.1f * float(key));
    }
    emitters.push_back(e);
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // The top 24 bits fit a float exactly, so the result lies in [0, 1): 0x80000000 becomes 0x800000
  // x 2^-24 = 0.5.
  auto unit = [&next] { return float(next() >> 8) * 0x1p-24f; };
  int32_t total = 0;
  // Goes on until at least 300 sparks lie past the cap, so the frame must be cut off. Every
  // seventh block is partly full and may be empty.
  for (int k = 0; total < kSparkCap + 300; ++k) {
    const int32_t count = k % 7 == 3 ? int32_t(next() % 128) : 128;
    const uint32_t b = BlockOf(emitters[next() % emitters.size()], count);
    for (int32_t i = 0; i < count; ++i) {
      Spark& s = block(b)->sparks[i];
      for (int x = 0; x < 3; ++x) s.position[x] = (unit() - 0.5f) * 2000.0f;
      s.life = unit();
      s.angle = (unit() - 0.5f) * 400.0f;
      s.colour = next();
    }
    total += count;
  }
  const std::vector<uint8_t> plain = PlainFrame(memory(), *pool());
  ASSERT_EQ(plain.size(), kVertexBufferBytes);
  memory().Fill(Next(), 0xEE, kVertexBufferBytes);
  AllSlices();
  std::vector<uint8_t> fast = NextBytes(kVertexBufferBytes);
  for (uint32_t i = 0; i < kVertexBufferBytes; ++i) ASSERT_EQ(fast[i], plain[i]) << "slices, byte " << i;
  // Filled again, so that the job shares are judged on their own bytes.
  memory().Fill(Next(), 0xEE, kVertexBufferBytes);
  for (uint32_t job = 0; job < kSparkJobs; ++job) SparkJobVertices(ctx(), pool_address(), job);
  fast = NextBytes(kVertexBufferBytes);
  for (uint32_t i = 0; i < kVertexBufferBytes; ++i) ASSERT_EQ(fast[i], plain[i]) << "job shares, byte " << i;
}

TEST_F(SparkVerticesTest, TheFourJobSharesWriteWhatTheFourSlicesWrite) {
  // A single spark leaves some jobs without work, and the other lists put an empty block between
  // full ones.
  for (const std::vector<int32_t>& counts : {std::vector<int32_t>{1}, std::vector<int32_t>{2, 0, 1},
                                             std::vector<int32_t>{1, 5, 0, 128, 3, 2, 7}}) {
    SCOPED_TRACE(counts.size());
    ResetParticleSystem(ctx(), pool_address(), 0.0f);
    const uint32_t e = NewEmitter();
    uint32_t total = 0;
    for (int32_t count : counts) {
      const uint32_t b = BlockOf(e, count);
      for (int32_t i = 0; i < count; ++i) block(b)->sparks[i].position[0] = float(total++);
    }
    // Four quads more than needed, so a write just past the last spark in one of the runs shows as
    // a difference.
    const uint32_t size = (total + 4) * kSparkVertexBytes;
    memory().Fill(Next(), 0xEE, size);
    AllSlices();
    const std::vector<uint8_t> slices = NextBytes(size);
    memory().Fill(Next(), 0xEE, size);
    for (uint32_t job = 0; job < kSparkJobs; ++job) SparkJobVertices(ctx(), pool_address(), job);
    EXPECT_EQ(NextBytes(size), slices);
  }
}

TEST_F(SparkVerticesTest, NoLiveSparksWriteNothing) {
  BlockOf(NewEmitter(), 3);
  // The block still holds its three sparks; the pool's live count alone must stop the slices.
  pool()->liveSparks = 0;
  memory().Fill(Next(), 0xEE, kSparkVertexBytes);
  AllSlices();
  EXPECT_EQ(memory().Read<uint8_t>(Next()), 0xEE);
}

}  // namespace
}  // namespace zt::guest::testing

/*
 * Checks the SHA-256 code from the outside in: whole messages against known digests, the same data
 * fed in pieces, the processor's block function against the portable one, and files read from
 * disk. A digest in pieces takes Sha256Init, any number of Sha256Update calls, then
 * Sha256FinalHex. The known digests anchor the rest, since the other tests compare the code with
 * itself.
 */
#include "launcher/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "launcher/content_manifest.h"
#include "tests/support/test_support.h"

namespace zt::launcher {
namespace {

std::string Hex(const std::string& text) { return Sha256Hex(text.data(), text.size()); }

TEST(Sha256, StandardVectorsAndPaddingEdges) {
  // The padding takes at least nine bytes, one marker and an eight-byte length: 55 + 9 = 64 just
  // fits, 56 + 9 = 65 does not. At 63 the marker alone fits into the first block, at 64 the
  // padding gets a block of its own, and at 65 one message byte is carried over.
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrst"
       "u",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55 bytes leave room for the padding in one block; 56 need a second.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256, PieceByPieceEqualsOneCall) {
  std::mt19937 random(7);
  std::string data(5000, '\0');
  for (char& c : data) c = char(random());
  // Sizes around the 64-byte block exercise the carried-over remainder. With 63, the second piece
  // completes a block with one byte and leaves 62; with 64, 78 full blocks are followed by a last
  // piece of 8 bytes.
  for (size_t piece : {1u, 3u, 63u, 64u, 65u, 1000u}) {
    Sha256State state;
    Sha256Init(state);
    for (size_t at = 0; at < data.size(); at += piece)
      Sha256Update(state, data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(Sha256FinalHex(state), Hex(data)) << piece;
  }
  // One block through the transform, then the rest.
  Sha256State state;
  Sha256Init(state);
  Sha256Transform(state, reinterpret_cast<const uint8_t*>(data.data()));
  // The length in the padding comes from this count, so it must include the block hashed directly.
  // Left at 0, it would end at 4936 instead of 5000 and give another digest.
  state.total = 64;
  Sha256Update(state, data.data() + 64, data.size() - 64);
  EXPECT_EQ(Sha256FinalHex(state), Hex(data));
}

TEST(Sha256, HardwareEqualsPortable) {
  const Sha256BlocksFunction hardware = Sha256HardwareBlocks();
  if (!hardware) GTEST_SKIP() << "this processor has no SHA extensions";
  std::mt19937 random(11);
  std::vector<uint8_t> data(64 * 40);
  for (uint8_t& b : data) b = uint8_t(random());
  for (size_t blocks : {1u, 2u, 40u}) {
    uint32_t a[8], b[8];
    // Both start from the same random state, not the standard one, as the two functions must agree
    // on any input state. They update their arrays in place.
    for (int i = 0; i < 8; ++i) a[i] = b[i] = uint32_t(random());
    hardware(a, data.data(), blocks);
    Sha256PortableBlocks()(b, data.data(), blocks);
    EXPECT_EQ(std::vector<uint32_t>(a, a + 8), std::vector<uint32_t>(b, b + 8)) << blocks;
  }
}

TEST(Sha256, FilesHashInPiecesWithProgressAndCancel) {
  testing::TempDir dir;
  std::string data(2 * 1048576 + 17, 'x');
  // The file is read as 1 MiB, 1 MiB and 17 bytes. The odd byte opens the second piece, so hashing
  // the first piece twice would give a different digest.
  data[1048576] = 'y';
  testing::WriteFile(dir / "big", data);
  TaskProgress progress;
  std::string digest;
  EXPECT_EQ(HashFileSha256(dir / "big", &progress, digest), FileHashResult::kDone);
  EXPECT_EQ(digest, Hex(data));
  EXPECT_EQ(progress.done.load(), int64_t(data.size()));

  progress.cancel = true;  // seen after the first piece
  progress.done = 0;
  digest.clear();
  EXPECT_EQ(HashFileSha256(dir / "big", &progress, digest), FileHashResult::kCancelled);
  EXPECT_EQ(progress.done.load(), 1048576);
  EXPECT_TRUE(digest.empty());
  EXPECT_EQ(HashFileSha256(dir / "none", nullptr, digest), FileHashResult::kOpenFailed);
}

}  // namespace
}  // namespace zt::launcher

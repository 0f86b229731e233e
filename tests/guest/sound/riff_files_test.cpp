// The RIFF readers over files from the sound-file writer, read through the
// console's file system: opens and their results, the format record, the
// ranged reads with the 16-bit swap, and the damaged files.
#include "game/guest/sound/riff_files.h"

#include "runtime/rex/ppc/stack.h"
#include "tests/guest/sound/sound_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace zt::tools;
using sound::WaveFile;
using sound::XmaFile;

// Checks the wave and XMA readers by generating a file, writing it out and opening it through the
// guest file system. The open helpers construct a fresh reader object before opening, since the
// readers expect that order, and return the open's result for the test to judge. They keep the
// object's address in wave_ or xma_, which the read calls and the teardown share. Some tests close
// or release the object themselves before teardown does so again, so both calls must tolerate a
// repeat.
class RiffFilesTest : public SoundTest {
 protected:
  uint32_t OpenWave(const std::vector<uint8_t>& bytes) {
    WriteSound("t.wav", bytes);
    wave_ = Block(sizeof(WaveFile));
    sound::WaveFileConstruct(ctx(), wave_);
    return sound::WaveFileOpen(ctx(), wave_, SoundPath("t.wav"));
  }
  uint32_t OpenXma(const std::vector<uint8_t>& bytes) {
    WriteSound("t.xma", bytes);
    xma_ = Block(sizeof(XmaFile));
    sound::XmaFileConstruct(ctx(), xma_);
    return sound::XmaFileOpen(ctx(), xma_, SoundPath("t.xma"), 0);
  }
  void TearDown() override {
    if (wave_) sound::WaveFileCloseHandle(ctx(), wave_);
    if (xma_) sound::XmaFileRelease(ctx(), xma_);
  }
  uint32_t wave_ = 0, xma_ = 0;
};

std::vector<uint8_t> Wave(WaveFileSpec spec = {}) {
  // The eight sample bytes are all different, so a missing or misplaced byte swap shows in the
  // value read.
  if (spec.samples.empty()) spec.samples = {0x0102, 0x0304, 0x0506, 0x0708};
  return WriteWaveFile(spec);
}

TEST_F(RiffFilesTest, WaveOpensAndFailsAsItsChunksSay) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t result;
  };
  // RIFF pads a chunk of odd length to an even one, so the walk has to step over one more byte
  // than the size of 3 says to find the next header.
  auto odd = [] { WaveFileSpec s; s.odd_chunk = 3; s.wsmp = true; s.lsmp = true; s.chunk_after_data = true; return Wave(s); };
  auto not_riff = [] { auto f = Wave(); f[0] = 'J'; return f; };
  auto not_wave = [] { auto f = Wave(); f[11] = 'X'; return f; };
  // The RIFF header takes 12 bytes and the format chunk 8 + 16, so the data chunk's name starts at
  // 36 and this changes its last letter.
  auto no_data = [] { auto f = Wave(); f[36 + 3] = '2'; return f; };  // "dat2"
  auto data_past_end = [] { auto f = Wave(); SetChunkSize(f, "data", 1000); return f; };
  auto partial_header = [] { auto f = Wave(); CutFile(f, 36); AppendPartialHeader(f, 5); return f; };
  // Adding the 8 header bytes to 0xFFFFFFF8 gives 0 in 32 bits, so a walk that did not notice
  // would come back to the same chunk for ever.
  auto wrapped = [] { WaveFileSpec s; s.odd_chunk = 1; auto f = Wave(s); SetChunkSize(f, "odd ", 0xFFFFFFF8u); return f; };
  const Case cases[] = {
      {"plain, no wsmp or lsmp", Wave(), 0},
      {"an odd chunk before data, optional chunks, a chunk after data", odd(), 0},
      {"not RIFF", not_riff(), sound::kHrFail},
      {"not WAVE", not_wave(), sound::kHrFileNotFound},
      {"no data chunk", no_data(), sound::kHrFail},
      {"data claims more than the file", data_past_end(), sound::kHrFail},
      {"a partial header where data should be", partial_header(), sound::kHrFail},
      {"a size that wraps the walk", wrapped(), sound::kHrFail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenWave(c.file), c.result) << c.what;
    // Closed on each pass because the next OpenWave overwrites wave_ with a new object's address.
    sound::WaveFileCloseHandle(ctx(), wave_);
  }
  wave_ = Block(sizeof(WaveFile));
  sound::WaveFileConstruct(ctx(), wave_);
  // 0x80070002 is the HRESULT form of the Win32 "file not found" error. The handle must still read
  // as closed after it, since teardown closes this object too.
  EXPECT_EQ(sound::WaveFileOpen(ctx(), wave_, SoundPath("missing.wav")), 0x80070002u);
  EXPECT_EQ(memory().View<WaveFile>(wave_)->handle, sound::kClosedHandle);
}

TEST_F(RiffFilesTest, TheFormatRecordIsAtMostFortyBytesWithAShortChunksRestZero) {
  // Sizes below, at and above the 40 bytes a record holds.
  for (uint32_t size : {16u, 18u, 40u, 60u}) {
    WaveFileSpec spec;
    spec.channels = 2;
    spec.rate = 44100;
    spec.format_size = size;
    spec.samples = {1, 2};
    ASSERT_EQ(OpenWave(Wave(spec)), 0u) << size;
    const uint32_t record = Block(48);
    // The filler makes both limits visible: bytes a short chunk lacks must be written as zero, and
    // the 8 bytes after the record must stay 0xEE.
    memory().Fill(record, 0xEE, 48);
    ASSERT_EQ(sound::WaveFileReadBlock(ctx(), wave_, record), 0u) << size;
    const auto* f = memory().View<sound::WaveFormatRecord>(record);
    EXPECT_EQ(f->formatTag, 1u);
    EXPECT_EQ(f->channels, 2u);
    EXPECT_EQ(f->samplesPerSec, 44100u);
    EXPECT_EQ(f->bitsPerSample, 16u);
    if (size == 16) {
      for (uint32_t i = 16; i < 40; ++i) EXPECT_EQ(memory().Read<uint8_t>(record + i), 0u) << i;
    }
    EXPECT_EQ(memory().Read<uint32_t>(record + 40), 0xEEEEEEEEu) << "nothing past the record, size " << size;
    sound::WaveFileCloseHandle(ctx(), wave_);
  }
}

TEST_F(RiffFilesTest, RangedReadsAreClippedToDataAndSwapSixteenBitSamples) {
  ASSERT_EQ(OpenWave(Wave()), 0u);  // samples 0x0102 0x0304 0x0506 0x0708: 8 bytes
  struct Case {
    uint32_t offset, count, read;
  };
  // Data is 8 bytes long: from offset 2 a request for 100 gives 8 - 2 = 6. Offset 9 lies past the
  // end, where 8 - 9 would wrap to a huge count, and must give 0. These clipped reads still return
  // success; only the count tells.
  for (const Case c : {Case{0, 6, 6}, Case{0, 5, 5}, Case{2, 100, 6}, Case{8, 4, 0}, Case{9, 4, 0}}) {
    const uint32_t buffer = Block(16), count = Block(4);
    memory().Fill(buffer, 0xEE, 16);
    EXPECT_EQ(sound::WaveFileReadRange(ctx(), wave_, c.offset, buffer, c.count, count), 0u);
    EXPECT_EQ(memory().Read<uint32_t>(count), c.read) << c.offset << " " << c.count;
    // Samples rise by 0x0202, so offset 2 starts at 0x0304. The file stores the low byte first and
    // the guest reads the high byte first, so this value appears only after the swap.
    const uint16_t first = uint16_t(0x0102 + 0x0202 * (c.offset / 2));
    if (c.read >= 2) {
      EXPECT_EQ(memory().Read<uint16_t>(buffer), first);
    }
    if (c.read == 5) {
      // The file's fifth byte is the low half of 0x0506; it has no partner to swap with.
      EXPECT_EQ(memory().Read<uint8_t>(buffer + 4), 0x06u) << "an odd last byte stays as read";
    }
    // The byte after the count must be untouched, also when nothing was read.
    EXPECT_EQ(memory().Read<uint8_t>(buffer + c.read), 0xEEu);
  }
}

XmaFileSpec Xma() {
  XmaFileSpec s;
  s.loop_count = 3;
  s.loop_begin = 100;
  s.loop_end = 2000;
  return s;
}

TEST_F(RiffFilesTest, XmaOpensAndFailsAsItsChunksSay) {
  struct Case {
    const char* what;
    XmaFileSpec spec;
    uint32_t result;
    bool xma2;
  };
  XmaFileSpec no_xma2 = Xma(), no_seek = Xma();
  no_xma2.xma2 = false;
  no_seek.seek = false;
  // A missing XMA2 chunk is accepted and leaves its block at 0. A missing seek chunk fails the
  // open after the XMA2 block was already allocated, so a failed open needs a release as well.
  const Case cases[] = {{"whole", Xma(), 0, true},
                        {"no XMA2", no_xma2, 0, false},
                        {"no seek", no_seek, sound::kHrFileNotFound, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(OpenXma(WriteXmaFile(c.spec)), c.result) << c.what;
    EXPECT_EQ(memory().View<XmaFile>(xma_)->xma2Block != 0, c.xma2) << c.what;
    sound::XmaFileRelease(ctx(), xma_);
    // The pointer is cleared on release, so releasing again in teardown finds no block.
    EXPECT_EQ(memory().View<XmaFile>(xma_)->xma2Block, 0u);
  }
  auto not_wave = WriteXmaFile(Xma());
  not_wave[8] = 'X';
  EXPECT_EQ(OpenXma(not_wave), sound::kHrFileNotFound);
  auto fmt_past_end = WriteXmaFile(Xma());
  // The claimed size has to be checked against the file before memory is requested for it.
  SetChunkSize(fmt_past_end, "fmt ", 0x7FFFFFFF);
  EXPECT_EQ(OpenXma(fmt_past_end), sound::kHrFileNotFound) << "nothing is allocated for a chunk the file lacks";
}

TEST_F(RiffFilesTest, XmaDataReadsAreClippedAndTheVoiceRecordHoldsAtMostSixStreams) {
  XmaFileSpec spec = Xma();
  spec.stream_channels = {2, 1};
  spec.rate = 44100;
  ASSERT_EQ(OpenXma(WriteXmaFile(spec)), 0u);
  const uint32_t size = memory().View<XmaFile>(xma_)->data.size;
  const uint32_t buffer = memory().heap().Allocate(size + 16), count = Block(4);
  // The request is larger than the buffer, so the clipping is also what keeps the write inside it.
  EXPECT_EQ(sound::XmaFileReadData(ctx(), xma_, 0, buffer, size + 100, count), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(count), size);
  EXPECT_EQ(sound::XmaFileReadData(ctx(), xma_, size, buffer, 10, count), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(count), 0u);

  const uint32_t record = Block(92);
  sound::XmaFileFillVoiceDesc(ctx(), xma_, record);
  EXPECT_EQ(memory().Read<uint8_t>(record), 4u);
  EXPECT_EQ(memory().Read<uint8_t>(record + 4), 2u);
  EXPECT_EQ(memory().Read<uint32_t>(record + 8), 44100u);
  EXPECT_EQ(memory().Read<uint8_t>(record + 12), 2u);
  EXPECT_EQ(memory().Read<uint8_t>(record + 20), 1u);
  EXPECT_EQ(memory().Read<uint8_t>(record + 59), 1u);
  EXPECT_EQ(memory().Read<uint32_t>(record + 72), image::Read(image::kXmaVoiceOutputs));

  struct Case {
    uint32_t entries, declared, expected;
  };
  // Eight streams are cut to the six the record has room for, and a file with one stream that
  // declares nine still counts as one.
  for (const Case c : {Case{8, 0, 6}, Case{1, 9, 1}}) {
    XmaFileSpec s = Xma();
    s.stream_channels = std::vector<uint32_t>(c.entries, 1);
    s.packets_per_stream = 1;
    s.declared_streams = c.declared;
    ASSERT_EQ(OpenXma(WriteXmaFile(s)), 0u);
    sound::XmaFileFillVoiceDesc(ctx(), xma_, record);
    EXPECT_EQ(memory().Read<uint8_t>(record + 4), c.expected) << c.entries << " entries, " << c.declared;
  }
}

TEST_F(RiffFilesTest, AFormatTagOtherThanXmasIsTheDamagedDiscError) {
  auto file = WriteXmaFile(Xma());
  // The tag follows the 12-byte RIFF header and the 8-byte chunk header. The open does not look at
  // it, so it succeeds, and the error comes only when the voice record is filled.
  file[20] = 0x01;  // the format tag's low byte
  file[21] = 0x00;
  ASSERT_EQ(OpenXma(file), 0u);
  const uint32_t record = Block(92);
  ExpectFatal([&] { sound::XmaFileFillVoiceDesc(ctx(), xma_, record); });
}

}  // namespace
}  // namespace zt::guest::testing

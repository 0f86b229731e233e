// The sound banks over files of the game's sound folder: one load per name
// in any case, the fields of WAVE and XMA banks, and every fatal condition
// ending in the damaged-disc error; the audio client's one registration.
#include "game/guest/sound/sound_banks.h"

#include <string>
#include <vector>

#include "runtime/rex/logging.h"

#include "tests/guest/sound/sound_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace zt::tools;
using sound::SoundBank;

// Writes small sound files into the game's sound folder, asks for banks by file name and reads the
// resulting SoundBank records back from guest memory. The fixture starts the engine in its
// constructor, after the base class has set up the sound globals. Bank sends a name through
// sound::GetSoundBank, which links a new bank into one guest list. Good loads are checked by their
// fields, failing ones by the fatal error, the log and that list.
class SoundBanksTest : public SoundTest {
 protected:
  SoundBanksTest() { StartEngine(); }
  uint32_t Bank(const std::string& name) { return sound::GetSoundBank(ctx(), GuestString(name)); }
};

// Deleting the file after the first request is what proves the cache: a lookup that missed on case
// would go back to the folder and end in the fatal error for a missing file.
TEST_F(SoundBanksTest, ANameAskedAgainInAnyCaseIsLoadedOnceAndKeepsItsFirstSpelling) {
  WriteSound("Crowd.wav", WriteWaveFile({.samples = {1, 2}}));
  WriteSound("other.WAV", WriteWaveFile({.samples = {3}}));
  const uint32_t first = Bank("Crowd.wav");
  std::filesystem::remove(game_folder.path() / "sound" / "Crowd.wav");  // a second load would fail
  EXPECT_EQ(Bank("CROWD.WAV"), first);
  EXPECT_EQ(Bank("crowd.wav"), first);
  const uint32_t other = Bank("other.WAV");
  EXPECT_NE(other, first);
  EXPECT_EQ(Text(memory().View<SoundBank>(first)->name), "Crowd.wav");
  // image::Read gives the address of the list head, and the guest word there is the first bank.
  // New banks go to the tail, so first stays the head.
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kSoundBankList)), first);
  EXPECT_EQ(memory().View<SoundBank>(first)->next, other) << "banks keep the order of first requests";
}

TEST_F(SoundBanksTest, AWaveBankHoldsItsFormatItsSamplesInConsoleOrderAndItsLength) {
  WaveFileSpec spec;
  spec.channels = 2;
  spec.rate = 8000;
  // 4000 frames of 2 channels at 2 bytes are the 16000 data bytes expected below, and 4000 frames
  // at 8000 per second last 0.5 seconds.
  spec.samples = SquareTone(4000, 10, 1234, 2);
  WriteSound("tone.wav", WriteWaveFile(spec));
  const uint32_t bank = Bank("tone.wav");
  const SoundBank* b = memory().View<SoundBank>(bank);
  EXPECT_EQ(b->kind, sound::kBankWave);
  EXPECT_EQ(b->format.channels, 2u);
  EXPECT_EQ(b->format.samplesPerSec, 8000u);
  EXPECT_EQ(b->dataBytes, 16000u);
  EXPECT_EQ(b->length, 0.5f);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(memory().Read<int16_t>(b->data + 2 * i), spec.samples[i]) << i;
}

TEST_F(SoundBanksTest, AnXmaBankHoldsItsDataTheXma2WordsAndItsVoiceRecord) {
  XmaFileSpec spec;
  spec.rate = 32000;
  spec.loop_count = 255;
  spec.loop_begin = 512;
  spec.loop_end = 4096;
  spec.length = 16000;
  const std::vector<uint8_t> file = WriteXmaFile(spec);
  WriteSound("loop.XMA", file);
  const uint32_t bank = Bank("loop.XMA");
  const SoundBank* b = memory().View<SoundBank>(bank);
  EXPECT_EQ(b->kind, sound::kBankXma);
  EXPECT_EQ(b->dataBytes, 4u * 2048u);
  // 12 bytes of RIFF header, 8 of chunk header, a 40-byte body and the next chunk's 8-byte header
  // put the first packet byte at offset 68.
  EXPECT_EQ(memory().Read<uint8_t>(b->data), file[12 + 8 + 40 + 8]) << "the packets as in the file";
  EXPECT_EQ(b->xma2[3], 255u);
  // Read by raw offset from the bank, which pins the record's layout as well as the loop bounds.
  EXPECT_EQ(memory().Read<uint32_t>(bank + 64), 512u);
  EXPECT_EQ(memory().Read<uint32_t>(bank + 68), 4096u);
  EXPECT_EQ(b->length, 0.5f);
  EXPECT_EQ(b->voiceRecord[0], 4u);
  EXPECT_EQ(b->voiceRecord[4], 1u);
  EXPECT_EQ(memory().Read<float>(bank + 96 + 60), image::Read(memory(), image::kPlayK06EC));
}

// Every failure is the damaged-disc error, after an error line that names
// the file and says why.
TEST_F(SoundBanksTest, EveryFailureIsTheDamagedDiscErrorAfterALineNamingTheFile) {
  XmaFileSpec no_xma2, no_seek;
  no_xma2.xma2 = false;
  no_seek.seek = false;
  WriteSound("noxma2.xma", WriteXmaFile(no_xma2));
  WriteSound("noseek.xma", WriteXmaFile(no_seek));
  std::vector<uint8_t> not_xma = WriteXmaFile({});
  not_xma[20] = 1;  // the format tag of plain PCM
  not_xma[21] = 0;
  WriteSound("pcm.xma", not_xma);
  const std::vector<uint8_t> wave = WriteWaveFile({.samples = std::vector<int16_t>(100, 1)});
  auto cut = wave;
  // Keeps the 12-byte RIFF header and the 8-byte header of "fmt ", but none of that chunk's body.
  CutFile(cut, 20);
  WriteSound("cut.wav", cut);
  auto no_data = wave;
  CutFile(no_data, 12 + 8 + 16);  // the file ends after "fmt "
  WriteSound("nodata.wav", no_data);
  auto other_form = wave;
  for (size_t i = 0; i < 4; ++i) other_form[8 + i] = uint8_t("AVI "[i]);
  WriteSound("form.wav", other_form);
  const std::string text = "a sound of no kind";
  WriteSound("text.wav", std::vector<uint8_t>(text.begin(), text.end()));
  // A reason may be just the leading part of the message, as the check searches for a substring.
  // The names bank.ogg and wa have no file behind them, yet their reason is the extension: it is
  // judged before a file is opened.
  struct Case {
    const char* name;
    const char* why;
  } cases[] = {
      {"bank.ogg", "has neither sound file extension"},
      {"wa", "has neither sound file extension"},
      {"", "has neither sound file extension"},
      {"missing.wav", "cannot be opened (80070002)"},
      {"text.wav", "is not a RIFF file"},
      {"cut.wav", "is cut short or has no \"fmt \" chunk (80004005)"},
      {"nodata.wav", "is cut short or has no \"data\" chunk"},
      {"form.wav", "is not a WAVE file or cannot be read (80070002)"},
      {"noxma2.xma", "has no whole XMA2 chunk"},
      {"noseek.xma", "is cut short or has no \"seek\" chunk"},
      {"pcm.xma", "is not in the XMA format"},
  };
  rex::RegisterLogCategory("core");
  rex::LogCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture.Clear();
    ExpectFatal([&] { Bank(c.name); });
    const std::string line = std::string("[sound] the sound bank game:\\sound\\") + c.name + " " + c.why;
    bool logged = false;
    for (const rex::LoggedLine& l : capture.lines()) {
      logged |= l.level == spdlog::level::err && l.message.find(line) != std::string::npos;
    }
    EXPECT_TRUE(logged) << line;
  }
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kSoundBankList)), 0u) << "no failed bank is listed";
}

TEST_F(SoundBanksTest, TheAudioClientIsRegisteredOnceAndARefusalIsFatal) {
  const uint32_t global = image::Read(image::kAudioClientGlobal);
  sound::AudioClientCreateOnce(ctx());
  const uint32_t client = memory().Read<uint32_t>(global);
  EXPECT_NE(client, 0u);
  sound::AudioClientCreateOnce(ctx());
  EXPECT_EQ(memory().Read<uint32_t>(global), client);
  ASSERT_EQ(Calls("AudListUpdateLocked").size(), 1u);
  // AudioClientCreateOnce registers nothing more once the global is set, so the refusal is tried
  // on AudioClientRegister itself.
  engine().FailNext("AudListUpdateLocked", 0x80004005);
  ExpectFatal([&] { sound::AudioClientRegister(ctx(), client); });
}

}  // namespace
}  // namespace zt::guest::testing

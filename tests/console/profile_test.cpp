// Profile settings with overlapped completion, as the progress records use
// them: the size probe, the pending answer, the completion a waiting guest
// thread sees, and the stored block read back.
#include <atomic>
#include <memory>
#include <vector>

#include "console/sys/completions.h"
#include "console/sys/profile.h"
#include "console/sys/status.h"
#include "console/sys/system.h"
#include "runtime/rex/kernel/overlapped.h"
#include "runtime/rex/kernel/status.h"
#include "tests/console/console_fixture.h"
#include "tests/support/test_support.h"

namespace zt::console::testing {
namespace {

using rex::Call;

constexpr uint32_t kSetting = 0x63E83FFF;
// The guest address under which ReadAndWait is registered and where the reader thread starts.
constexpr uint32_t kReader = 0x82100100;

// What the reader thread saw, for the test to check.
struct ReaderState {
  // These four are console addresses, set by the test before the thread starts and only read by
  // it.
  uint32_t overlapped = 0;
  uint32_t results = 0;
  uint32_t ids = 0;
  uint32_t size = 0;
  // Zero means the read has not answered yet; the test spins on it. Both results are atomic
  // because the reader thread writes them and the test thread reads them.
  std::atomic<uint32_t> immediate{0};
  std::atomic<uint32_t> woke_with{0};
};
// A guest function receives only its context and memory, so the state reaches it through this
// pointer. It must be set before the thread is created, and it points at a local of the test,
// which therefore waits for the thread to end.
ReaderState* g_reader = nullptr;

// Reads the setting with an event in the overlapped block and waits on it.
void ReadAndWait(rex::PPCContext& c, uint8_t*) {
  ReaderState& s = *g_reader;
  s.immediate = Call<uint32_t>(c, addr::kLiveReadProfileSettings, 0u, 0u, 1u, s.ids, s.size, s.results, s.overlapped);
  // The event handle is the word at 12 of the overlapped block.
  uint32_t event = c.memory->Read<uint32_t>(s.overlapped + 12);
  Call<uint32_t>(c, addr::kSysWaitForSingleObject, event, rex::kernel::kInfinite);
  // Read straight after the wake, so a completion that signalled before storing the status would
  // leave the pending code here.
  s.woke_with = c.memory->Read<uint32_t>(s.overlapped);
  // Register 3 carries the function's return value.
  c.r[3] = 1;
}

class ProfileTest : public ConsoleTest {
 protected:
  ProfileTest() {
    // Only user 0 is signed in; tests use other numbers to get refusals.
    kernel.SignInUser(0, 0xE000000012345678ull, "Player");
    ids = Block(4);
    memory.Write<uint32_t>(ids, kSetting);
    size = Block(4);
    overlapped = Block(28);
  }

  // Writes `data` as the one setting, waiting for the completion by
  // polling the status word as the game does.
  uint32_t WriteSetting(const std::vector<uint8_t>& data) {
    // The extra byte keeps the allocation from being of size zero when the data is empty.
    uint32_t bytes = Block(uint32_t(data.size()) + 1);
    memory.WriteBytes(bytes, data.data(), uint32_t(data.size()));
    uint32_t setting = Block(sizeof(ProfileSetting));
    auto* s = memory.View<ProfileSetting>(setting);
    s->source = kSettingSourceTitle;
    s->setting_id = kSetting;
    s->data_type = kSettingTypeBinary;
    s->data_size = uint32_t(data.size());
    s->data_address = bytes;
    // Clearing the block also clears the event word, so this request signals nothing and has to be
    // polled.
    memory.Fill(overlapped, 0, 28);
    uint32_t answer = Call<uint32_t>(ctx, addr::kLiveWriteProfileSettings, 0u, 1u, setting, overlapped);
    // A refused request never becomes pending, so waiting for it would be wrong; its code goes
    // back as it is.
    if (answer != kErrorIoPending) return answer;
    // The status is stored by the completion while this loop runs, so it needs an atomic load. The
    // loop ends only if completions are not held.
    while (memory.AtomicLoad32(overlapped) == kErrorIoPending) {
    }
    uint32_t error = SysGetOverlappedExtendedError(ctx, overlapped);
    // The completion reads the block's event word after the status: let it
    // finish before the block is cleared for the next request.
    platform().completions().Drain();
    return error;
  }

  // The list of one setting id, the word that gives the buffer size and receives the needed one,
  // and the 28-byte overlapped block.
  uint32_t ids, size, overlapped;
};

TEST_F(ProfileTest, SizeProbeAnswers122WithTheNeededSize) {
  // With no results buffer the call only reports the size and needs no overlapped block.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kLiveReadProfileSettings, 0u, 0u, 1u, ids, size, 0u, 0u),
            kErrorInsufficientBuffer);
  EXPECT_EQ(memory.Read<uint32_t>(size), ProfileResultsSize(1));
  // At least 612 bytes: 8 for the head, 40 for one setting and 564 for its data.
  EXPECT_GE(ProfileResultsSize(1), 8u + 40u + 564u);
  // A buffer below the size asks again, whoever the user.
  memory.Write<uint32_t>(size, 100);
  // User 3 is not signed in, yet the answer is about the size: that check comes before the one on
  // the user.
  EXPECT_EQ(LiveReadProfileSettings(ctx, 0, 3, 1, ids, size, Block(100), 0), kErrorInsufficientBuffer);
}

TEST_F(ProfileTest, CompletionWakesTheWaitingGuestThread) {
  std::vector<uint8_t> block(564);
  // Steps of 7 repeat only after 256 bytes, so data that is shifted or cut short would not compare
  // equal.
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  // Stored before completions are held, because WriteSetting polls until its request is done.
  ASSERT_EQ(WriteSetting(block), 0u);

  ReaderState state;
  g_reader = &state;
  state.ids = ids;
  state.size = size;
  memory.Write<uint32_t>(size, ProfileResultsSize(1));
  state.results = Block(ProfileResultsSize(1));
  state.overlapped = overlapped;
  memory.Fill(overlapped, 0, 28);
  // The event goes in after the fill, which would otherwise wipe the handle that the reader waits
  // on.
  memory.Write<uint32_t>(overlapped + 12, SysCreateEvent(ctx, 0, 0, 0, 0));
  functions.Register(kReader, &ReadAndWait);

  // Held before the thread starts, so the read cannot finish before the checks of the pending
  // state.
  platform().completions().Hold();
  uint32_t thread = SysCreateThread(ctx, 0, 0, kReader, 0, 0, 0);
  ASSERT_NE(thread, 0u);
  // The reader has its pending answer and must stay blocked while the
  // request is held.
  while (state.immediate.load() == 0) std::this_thread::yield();
  EXPECT_EQ(state.immediate.load(), kErrorIoPending);
  // The reader thread is waited on for 50 ms; the timeout shows that it has not got past its
  // event.
  EXPECT_EQ(SysWaitForSingleObject(ctx, thread, 50), rex::kernel::kWaitTimeout);
  EXPECT_EQ(SysGetOverlappedExtendedError(ctx, overlapped), kErrorIoIncomplete);
  uint32_t count = Block(4);
  EXPECT_EQ(SysGetOverlappedResult(ctx, overlapped, count, 0), kErrorIoIncomplete);

  platform().completions().Release();
  // Besides checking the wake, this wait makes sure the reader has finished with the local state
  // before the test goes on.
  ASSERT_EQ(SysWaitForSingleObject(ctx, thread, 5000), 0u);
  EXPECT_EQ(state.woke_with.load(), 0u) << "the status was final when the event woke the thread";
  EXPECT_EQ(SysGetOverlappedExtendedError(ctx, overlapped), 0u);
  EXPECT_EQ(SysGetOverlappedResult(ctx, overlapped, count, 0), 0u);

  // The head holds the count and the console address of the first setting, and the setting in turn
  // holds the address of its data; each has to be followed through a new view.
  auto* head = memory.View<ProfileSettingResults>(state.results);
  ASSERT_EQ(head->count, 1u);
  auto* setting = memory.View<ProfileSetting>(head->settings);
  EXPECT_EQ(setting->setting_id, kSetting);
  EXPECT_EQ(setting->data_type, kSettingTypeBinary);
  ASSERT_EQ(setting->data_size, 564u);
  std::vector<uint8_t> read(564);
  memory.ReadBytes(setting->data_address, read.data(), 564);
  EXPECT_EQ(read, block);
  // The data lies in the buffer that the caller gave, so its end may not pass the size the probe
  // reported.
  EXPECT_LE(setting->data_address + 564, state.results + ProfileResultsSize(1)) << "inside the caller's buffer";
}

TEST_F(ProfileTest, NothingStoredReadsAsAnEmptySetting) {
  memory.Write<uint32_t>(size, ProfileResultsSize(1));
  uint32_t results = Block(ProfileResultsSize(1));
  // With no overlapped block the read finishes inside the call and returns 0 instead of pending.
  EXPECT_EQ(LiveReadProfileSettings(ctx, 0, 0, 1, ids, size, results, 0), 0u);
  auto* setting = memory.View<ProfileSetting>(memory.View<ProfileSettingResults>(results)->settings);
  // A setting that was never stored is not an error: its entry is there, with size and address
  // both 0.
  EXPECT_EQ(setting->data_size, 0u);
  EXPECT_EQ(setting->data_address, 0u);
}

TEST_F(ProfileTest, RefusedRequestsAnswerAtOnce) {
  memory.Write<uint32_t>(size, ProfileResultsSize(1));
  uint32_t results = Block(ProfileResultsSize(1));
  // User 1 is a valid number with nobody signed in, while 4 on the next line is out of range; they
  // get different codes.
  EXPECT_EQ(LiveReadProfileSettings(ctx, 0, 1, 1, ids, size, results, overlapped), kErrorNotLoggedOn);
  EXPECT_EQ(LiveReadProfileSettings(ctx, 0, 4, 1, ids, size, results, overlapped), kErrorInvalidParameter);
  // One byte over the limit is refused by the write itself, so WriteSetting returns without
  // polling.
  EXPECT_EQ(WriteSetting(std::vector<uint8_t>(kMaxSettingSize + 1)), kErrorInvalidParameter);
  // WriteSetting cleared the block beforehand, so a 0 here means that no pending status was ever
  // put in it.
  EXPECT_EQ(memory.Read<uint32_t>(overlapped), 0u) << "a refused request leaves the block as it was";
}

TEST_F(ProfileTest, FolderStoreKeepsSettingsAcrossRuns) {
  zt::testing::TempDir dir;
  platform().set_profile_store(std::make_shared<FolderProfileStore>(dir.path()));
  ASSERT_EQ(WriteSetting({1, 2, 3}), 0u);
  // The second store shares nothing with the first but the folder, so the bytes read below must
  // come from disk.
  platform().set_profile_store(std::make_shared<FolderProfileStore>(dir.path()));  // a new run
  memory.Write<uint32_t>(size, ProfileResultsSize(1));
  uint32_t results = Block(ProfileResultsSize(1));
  ASSERT_EQ(LiveReadProfileSettings(ctx, 0, 0, 1, ids, size, results, 0), 0u);
  auto* setting = memory.View<ProfileSetting>(memory.View<ProfileSettingResults>(results)->settings);
  ASSERT_EQ(setting->data_size, 3u);
  EXPECT_EQ(memory.Read<uint8_t>(setting->data_address + 2), 3u);
}

TEST_F(ProfileTest, RequestsWithoutAServiceCompleteNormally) {
  // The fill makes sure that the 0 read back was written by the request.
  memory.Fill(overlapped, 0xFF, 28);
  // The event word must be 0, or the fill would pass for an event handle.
  memory.Write<uint32_t>(overlapped + 12, 0);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysWriteAchievements, 2u, Block(16), overlapped), kErrorIoPending);
  EXPECT_EQ(memory.Read<uint32_t>(overlapped), 0u);
  EXPECT_EQ(SysGetOverlappedExtendedError(ctx, overlapped), 0u);
  // Without a block there is nowhere to report later, so the answer is the final 0 and not
  // pending.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kLiveSessionWriteStats, 1u, uint64_t(0xE000000000000001ull), 1u, Block(12), 0u),
            0u);
}

// A request still held when its kernel goes away is finished first, while
// the console memory it writes is still there.
TEST(CompletionsShutdown, PendingRequestFinishesBeforeItsKernelGoes) {
  platform().Reset();
  // Memory and kernel are held by pointer so that the test can destroy them one at a time, kernel
  // first.
  auto memory = std::make_unique<rex::Memory>();
  rex::FunctionTable functions;
  auto kernel = std::make_unique<rex::system::KernelState>(*memory, functions);
  uint32_t block = memory->heap().Allocate(28);
  memory->Fill(block, 0, 28);
  std::atomic<bool> ran{false};
  platform().completions().Hold();
  // Post marks the block pending and returns; the function stays queued because of the hold. It
  // captures locals by reference, so it must run before this test ends.
  platform().completions().Post(*kernel, block, [&] {
    ran = true;
    return Completion{0, 0, 7};
  });
  EXPECT_EQ(memory->Read<uint32_t>(block), kErrorIoPending);
  // The hold is not released, so it is the kernel's own destruction that has to run the request.
  kernel.reset();
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(memory->Read<uint32_t>(block), 0u);
  // The first value of the Completion ends up as the status at 0, the third one as the word at 4.
  EXPECT_EQ(memory->Read<uint32_t>(block + 4), 7u);
  memory.reset();
  platform().Reset();
}

}  // namespace
}  // namespace zt::console::testing

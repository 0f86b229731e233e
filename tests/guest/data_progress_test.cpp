// Progress records: defaults, the profile transfers with their results, the
// jobs, the staged load, and the two queries.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/platform.h"
#include "console/sys/completions.h"
#include "console/sys/profile.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/progress.h"
#include "runtime/rex/kernel/thread.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using core::ProgressRecord;
using core::ProgressSavedBlock;

// Used both to sign a user in and as the key Store writes under, so the read finds the stored
// block only while the two agree.
constexpr uint64_t kXuid = 0xE000000012345678;

// Most tests work on record 0, whose guest address `record` holds. They prepare the record, the
// kernel's sign-in and the profile store, run a read or a job, and then check what reached the
// live block.
class ProgressTest : public DataTest {
 protected:
  ProgressTest() : record(core::ProgressRecordAddress(0)) {
    // Both records are reset because a test may use either. The last step of the job test counts
    // on record 1 having no user.
    core::ResetProgressRecord(ctx(), record);
    core::ResetProgressRecord(ctx(), core::ProgressRecordAddress(1));
  }
  // Takes a guest address, where 0 stands for record 0, and gives a pointer straight into guest
  // memory. Writes through it are what the tested code sees.
  ProgressRecord* view(uint32_t r = 0) { return memory().View<ProgressRecord>(r ? r : record); }
  // Sets both sides a transfer depends on: the kernel's signed-in user and the index in record 0.
  // A reset puts that index back to -1, so a test that resets afterwards must set it again.
  void SignIn(int32_t user) {
    env().kernel().SignInUser(user, kXuid, "Player");
    view()->userIndex = user;
  }
  // A stored block of `size` bytes; with 564 a real one.
  std::vector<uint8_t> Block564(float volume) {
    // Version 2 differs from the 1 a reset leaves, so the version alone tells whether this block
    // has been applied. The other fields hold values a reset does not give, and volumes[0] is left
    // to the caller for the floor test.
    ProgressSavedBlock b{};
    b.valid = 1;
    b.version = 2;
    b.optionWord = 0x1234;
    b.volumes[0] = volume;
    b.volumes[1] = 0.75f;
    b.bestGrades[4] = 3;
    b.unlockedSet[3] = 0x100;
    std::vector<uint8_t> bytes(sizeof b);
    std::memcpy(bytes.data(), &b, sizeof b);
    return bytes;
  }
  // The load job of `player` on a guest thread of its own.
  std::shared_ptr<rex::kernel::GuestThread> StartLoadJob(uint32_t player) {
    // The job needs its own thread so that the test can hold back completions while the job waits.
    // If the thread cannot be created, the returned pointer stays null, which callers check before
    // they join.
    std::string error;
    std::shared_ptr<rex::kernel::GuestThread> job;
    rex::kernel::ThreadParams params;
    // `player` is captured by value because the thread may run this after StartLoadJob has
    // returned.
    params.host_entry = [player](rex::PPCContext& c) { return core::ProgressLoadThread(c, player); };
    EXPECT_NE(env().kernel().CreateThread(params, &error, &job), 0u) << error;
    return job;
  }
  void Store(const std::vector<uint8_t>& data) {
    // A failed ASSERT leaves only this helper. The test that called it carries on and fails at its
    // own checks.
    ASSERT_TRUE(console::platform().profiles()->Write(kXuid, env().kernel().title_id(), core::kProgressSettingId, data));
  }

  uint32_t record;
};

// Each field gets a value that is not its default, some of them at high table indexes, so a reset
// that skips a field or stops early shows.
TEST_F(ProgressTest, ResetSetsTheDefaultsAndKeepsTheRest) {
  view()->playerNumber = 1;
  view()->saveSnapshot.optionWord = 99;
  view()->userIndex = 2;
  view()->saved.bestGrades[104] = 5;
  view()->bestScores[1][34][2] = 7;
  view()->packFlags[1][5][2] = 1;
  core::ResetProgressRecord(ctx(), record);
  const ProgressRecord* r = view();
  EXPECT_EQ(r->saved.valid, 1);
  EXPECT_EQ(r->saved.version, 1u);
  EXPECT_EQ(r->saved.volumes[1], image::Read(memory(), image::kProgressVolumeConstant));
  // An empty grade is -1, while empty scores and pack flags are 0.
  EXPECT_EQ(r->saved.bestGrades[104], -1);
  EXPECT_EQ(r->bestScores[1][34][2], 0);
  EXPECT_EQ(r->packFlags[1][5][2], 0);
  EXPECT_EQ(r->userIndex, -1);
  // The player number and the save snapshot are outside the reset and keep what was written before
  // it.
  EXPECT_EQ(r->playerNumber, 1u);
  EXPECT_EQ(r->saveSnapshot.optionWord, 99u);
}

// Every case must leave the live block byte for byte as it was and stage nothing, whatever the
// reason for the failure.
TEST_F(ProgressTest, ReadResultsAndTheUntouchedRecord) {
  struct Case {
    const char* what;
    int32_t user;      // -1: no user; 4: out of range
    size_t stored;     // 0: nothing stored
    uint32_t result;
  };
  // The first two cases store a block of the right size, so only the user index can make them
  // fail. The last two miss 564 by one byte on either side, which shows that the size must match
  // exactly.
  const Case cases[] = {
      {"no user", -1, 564, core::kProgressReadFailed},
      {"a user index past 3", 4, 564, core::kProgressReadFailed},
      {"nothing stored", 0, 0, core::kProgressNothingStored},
      {"a block one byte short", 0, 563, core::kProgressReadFailed},
      {"a block one byte long", 0, 565, core::kProgressReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what the case before stored. Otherwise "nothing stored" could find the 564 bytes of
    // the case above it.
    console::platform().set_profile_store(nullptr);
    core::ResetProgressRecord(ctx(), record);
    // Only indexes 0 to 3 are signed in. The next line writes -1 or 4 straight into the record, so
    // the read meets the bad index without the kernel being asked to sign it in.
    if (c.user >= 0 && c.user <= 3) SignIn(c.user);
    view()->userIndex = c.user;
    if (c.stored) Store(std::vector<uint8_t>(c.stored, 0x11));
    ProgressSavedBlock before = view()->saved;
    EXPECT_EQ(core::ReadProgressRecord(ctx(), record), c.result);
    // The pending flag is raised for a failed read too, so it says that a load was run and not
    // that it worked.
    EXPECT_TRUE(core::ProfileJobFlagSet(memory(), core::ProfileJobFlag::kLoadPending));
    EXPECT_FALSE(core::ApplyLoadedProgress(ctx(), record));
    EXPECT_EQ(std::memcmp(&before, &view()->saved, sizeof before), 0);
  }
}

TEST_F(ProgressTest, ALoadIsStagedThenAppliedWithTheVolumeFloor) {
  SignIn(1);
  const float floor = image::Read(memory(), image::kProgressVolumeConstant);
  // One volume below the floor and one above it. The first must come out as the floor itself, the
  // second unchanged.
  for (float stored : {floor - 1.0f, floor + 0.5f}) {
    SCOPED_TRACE(stored);
    // The second round needs version 1 back, or the check that the live block is untouched would
    // see the first round's 2. The reset also clears the user index, hence the next line.
    core::ResetProgressRecord(ctx(), record);
    view()->userIndex = 1;
    Store(Block564(stored));
    ASSERT_EQ(core::ReadProgressRecord(ctx(), record), core::kProgressLoaded);
    EXPECT_EQ(view()->saved.version, 1u);  // the live block is untouched until applied
    ASSERT_TRUE(core::ApplyLoadedProgress(ctx(), record));
    // Applying uses up the staged block, so a second call finds nothing and returns false.
    EXPECT_FALSE(core::ApplyLoadedProgress(ctx(), record));
    EXPECT_EQ(view()->saved.version, 2u);
    EXPECT_EQ(view()->saved.optionWord, 0x1234u);
    EXPECT_EQ(view()->saved.bestGrades[4], 3);
    EXPECT_EQ(view()->saved.volumes[0], std::max(stored, floor));
    EXPECT_EQ(view()->saved.volumes[1], 0.75f);
  }
}

TEST_F(ProgressTest, AResetDropsAStagedLoadAndOneStagedWhileTheRecordWasBeingReset) {
  SignIn(1);
  Store(Block564(1.0f));
  // Staged, then reset before the frame tick reports the job.
  ASSERT_EQ(core::ReadProgressRecord(ctx(), record), core::kProgressLoaded);
  // The reset must discard the staged block. If it stayed, the next apply would put the old user's
  // progress into a record that has no user.
  core::ResetProgressRecord(ctx(), record);
  EXPECT_FALSE(core::ApplyLoadedProgress(ctx(), record));
  EXPECT_EQ(view()->saved.version, 1u);

  // Reset while the job waits for the read: the block it stages afterwards
  // was read for a user the record no longer has.
  view()->userIndex = 1;
  // With completions held, the job's read cannot finish, which opens the gap in which the record
  // is reset.
  console::platform().completions().Hold();
  std::shared_ptr<rex::kernel::GuestThread> job = StartLoadJob(0);
  ASSERT_TRUE(job);
  // Gives the job time to start its read while the record still names user 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  core::ResetProgressRecord(ctx(), record);
  console::platform().completions().Release();
  // The join comes before the apply so that the job has finished staging by then. A false result
  // therefore means the block was refused, not that it was late.
  ASSERT_TRUE(job->Join(std::chrono::seconds(5)));
  EXPECT_FALSE(core::ApplyLoadedProgress(ctx(), record));
  EXPECT_EQ(view()->saved.version, 1u);
  EXPECT_EQ(view()->saved.optionWord, 0u);

  // A load for the record's own user still goes in.
  view()->userIndex = 1;
  ASSERT_EQ(core::ReadProgressRecord(ctx(), record), core::kProgressLoaded);
  EXPECT_TRUE(core::ApplyLoadedProgress(ctx(), record));
  EXPECT_EQ(view()->saved.version, 2u);
}

TEST_F(ProgressTest, AJobWaitsForThePendingReadAndStoresItsResult) {
  SignIn(0);
  Store(Block564(1.0f));
  // Player 7 is record 0's.
  console::platform().completions().Hold();
  std::shared_ptr<rex::kernel::GuestThread> job = StartLoadJob(7);
  ASSERT_TRUE(job);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(job->ended());  // waiting on the held request
  console::platform().completions().Release();
  ASSERT_TRUE(job->Join(std::chrono::seconds(5)));
  // The exit code is 1 for the failing job below as well, so it says nothing about the outcome.
  // That has to be read from the result word in ProfileJobs.
  EXPECT_EQ(job->exit_code(), 1u);
  EXPECT_EQ(memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs))->result, core::kProgressLoaded);
  EXPECT_TRUE(core::ApplyLoadedProgress(ctx(), record));
  // Record 1 has no user: its job fails.
  EXPECT_EQ(core::ProgressLoadThread(ctx(), 1), 1u);
  EXPECT_EQ(memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs))->result, core::kProgressReadFailed);
}

TEST_F(ProgressTest, ASaveWritesTheSnapshot) {
  SignIn(2);
  // The snapshot and the live block get different option words, so the stored bytes show which of
  // the two was written.
  view()->saveSnapshot.optionWord = 0xBEEF;
  view()->saved.optionWord = 1;  // not what a save writes
  EXPECT_EQ(core::WriteProgressRecord(ctx(), record), core::kProgressWritten);
  EXPECT_TRUE(core::ProfileJobFlagSet(memory(), core::ProfileJobFlag::kSavePending));
  std::vector<uint8_t> data;
  ASSERT_TRUE(console::platform().profiles()->Read(kXuid, env().kernel().title_id(), core::kProgressSettingId, &data));
  ASSERT_EQ(data.size(), 564u);
  EXPECT_EQ(std::memcmp(data.data(), &view()->saveSnapshot, 564), 0);

  view()->userIndex = -1;
  EXPECT_EQ(core::WriteProgressRecord(ctx(), record), core::kProgressWriteFailed);
  // The record still names user 2 after the sign-out, so the index passes as valid and the failure
  // has to come from the write itself.
  env().kernel().SignOutUser(2);
  view()->userIndex = 2;
  EXPECT_EQ(core::ProgressSaveThread(ctx(), 0), 1u);  // the console refuses a user not signed in
  EXPECT_EQ(memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs))->result, core::kProgressWriteFailed);
}

TEST_F(ProgressTest, UnlocksCountBitsZeroTo104) {
  view()->saved.unlockedSet[0] = 0x80000001;
  view()->saved.unlockedSet[2] = 0x3;
  view()->saved.unlockedSet[3] = 0xFFFFFFFF;  // bits 96..127: only 96..104 count
  // Word 0 has bits 0 and 31 set, word 2 has bits 64 and 65, and word 3 counts only its low nine
  // bits, 96 to 104. That makes 2 + 2 + 9 = 13.
  EXPECT_EQ(core::CountProgressUnlocks(ctx(), record), 2u + 2u + 9u);
}

TEST_F(ProgressTest, PackScoresSumTheTracksOfThePackAtPosition) {
  // Builds a pack in guest memory and adds it to the catalogue. The id is written after the
  // defaults so that they cannot overwrite it, and before the insert so that the catalogue gets
  // the finished pack.
  auto pack = [&](int32_t id) {
    uint32_t p = Block(sizeof(core::CataloguePack));
    core::CataloguePackDefaults(ctx(), p);
    memory().View<core::CataloguePack>(p)->id = id;
    EXPECT_TRUE(core::CatalogueInsertPack(ctx(), catalogue(), p));
    return p;
  };
  auto track = [&](uint32_t p, int32_t id) {
    uint32_t t = Block(sizeof(core::CatalogueTrack));
    core::CatalogueTrackDefaults(ctx(), t);
    memory().View<core::CatalogueTrack>(t)->id = id;
    core::CatalogueAppendTrack(ctx(), p, t);
  };
  uint32_t base = pack(0);
  pack(2);  // no tracks
  track(base, 3);
  track(base, 34);
  track(base, 40);  // no row of the tables: adds nothing
  // The indexes are table, track id and level. Tracks 3 and 34 give 100 + 20 = 120 in table 0 at
  // level 1, and the 5000 in table 1 would stand out if the wrong table were read.
  view()->bestScores[0][3][1] = 100;
  view()->bestScores[0][34][1] = 20;
  view()->bestScores[1][3][1] = 5000;
  EXPECT_EQ(core::SumPackScores(ctx(), record, 0, 1, 0), 120);
  EXPECT_EQ(core::SumPackScores(ctx(), record, 0, 1, 2), 120);  // variant 2 reads table 0
  EXPECT_EQ(core::SumPackScores(ctx(), record, 0, 1, 1), 5000);
  // The first number is a position in the catalogue and not a pack id: position 1 is the pack with
  // id 2.
  EXPECT_EQ(core::SumPackScores(ctx(), record, 1, 1, 0), 0);   // a pack without tracks
  EXPECT_EQ(core::SumPackScores(ctx(), record, 2, 1, 0), 0);   // past the last pack
  EXPECT_EQ(core::SumPackScores(ctx(), record, 0, 3, 0), 0);   // no such level
}

}  // namespace
}  // namespace zt::guest::testing

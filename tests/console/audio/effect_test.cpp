// Effect hosting: registration, creation through the game's callbacks with
// the engine's allocator, processing on the render side, enable bits,
// parameters, release at retirement, the engine spin lock and a faulting
// effect; and routing through submixes into the master.
#include <atomic>
#include <cmath>
#include <thread>

#include "console/exports.h"
#include "runtime/rex/audio/output_gain.h"
#include "runtime/rex/ppc/stack.h"
#include "tests/console/audio/audio_fixture.h"

namespace zt::console::testing {
namespace {

// The tests put small callbacks at made-up function addresses, gather them into a vtable in
// console memory, and let the engine reach them as it would reach a game's own effect code. The
// callbacks leave what they saw in one global record, which the tests read once they have pulled
// or stepped frames. Order matters: a type is registered first, its id goes into a chain, and a
// voice or submix made with that chain is what triggers the creation callback. The last test uses
// no effects and follows levels through the routing instead.
constexpr uint32_t kQuery = 0x83F00000;
constexpr uint32_t kCreate = 0x83F00004;
constexpr uint32_t kAddRef = 0x83F00010;
constexpr uint32_t kRelease = 0x83F00014;
constexpr uint32_t kGetInfo = 0x83F00018;
constexpr uint32_t kGetParam = 0x83F0001C;
constexpr uint32_t kSetParam = 0x83F00020;
constexpr uint32_t kGetCreationWord = 0x83F00024;
constexpr uint32_t kProcess = 0x83F00028;
constexpr uint32_t kInit = 0x83F0002C;
constexpr uint32_t kNoFunction = 0x83F00100;  // nothing is registered here
constexpr uint32_t kInstanceSize = 64;

// What the test effect saw.
struct Seen {
  // Atomic because one test lets a second thread run Process while the test thread reads these
  // counters.
  std::atomic<int> queries{0}, creates{0}, infos{0}, processes{0}, releases{0}, sets{0};
  // Starts nonzero, so the 0 that the test expects can only have come from a Create that ran.
  std::atomic<uint32_t> second_block{1};
  std::atomic<rex::PPCContext*> process_ctx{nullptr}, release_ctx{nullptr}, set_ctx{nullptr};
  std::atomic<uint32_t> details[3] = {};
  std::atomic<uint32_t> param_id{0};
  std::atomic<float> param_value{0};
  // Create copies this into each new instance, so a test that wants another vtable must set it
  // before it creates the voice.
  uint32_t vtable = 0;
} g_seen;

// Reports 64 bytes as the instance size; the allocator handed to Create holds just that much.
uint32_t Query(rex::PPCContext& ctx, uint32_t, uint32_t size_out) {
  ++g_seen.queries;
  ctx.memory->Write<uint32_t>(size_out, kInstanceSize);
  return 0;
}
uint32_t Create(rex::PPCContext& ctx, uint32_t creation, uint32_t allocator, uint32_t instance_out) {
  ++g_seen.creates;
  // The allocation goes through slot 5 of the allocator's own vtable, with the byte count as
  // argument, and gives a console address or 0.
  uint32_t block = rex::CallVirtual<uint32_t>(ctx, allocator, 5, kInstanceSize);
  // The allocator was sized by the query: nothing more is left.
  g_seen.second_block = rex::CallVirtual<uint32_t>(ctx, allocator, 5, 16u);
  // With no block, instance_out gets 0 and the call still reports success.
  if (block != 0) {
    ctx.memory->Write<uint32_t>(block, g_seen.vtable);
    // Carries the word at +4 of the chain entry into the instance, where the test looks for 0x1234
    // to show that the creation data arrived.
    ctx.memory->Write<uint32_t>(block + 4, ctx.memory->Read<uint32_t>(creation + 4));
  }
  ctx.memory->Write<uint32_t>(instance_out, block);
  return 0;
}
// Stands in for the slots whose work the tests do not look at; it answers 0 and writes nothing.
uint32_t Nothing(rex::PPCContext&, uint32_t) { return 0; }
// Counts and notes the calling context only; the instance's block is not given back here.
uint32_t Release(rex::PPCContext& ctx, uint32_t) {
  ++g_seen.releases;
  g_seen.release_ctx = &ctx;
  return 0;
}
uint32_t GetInfo(rex::PPCContext& ctx, uint32_t, uint32_t info) {
  ++g_seen.infos;
  ctx.memory->Write<uint8_t>(info, 1);
  return 0;
}
// The value arrives as a console address, not as a number, so the float is read while the caller's
// memory still holds it.
uint32_t SetParam(rex::PPCContext& ctx, uint32_t, uint32_t id, uint32_t, uint32_t value) {
  ++g_seen.sets;
  g_seen.set_ctx = &ctx;
  g_seen.param_id = id;
  g_seen.param_value = ctx.memory->Read<float>(value);
  return 0;
}
// Doubles the samples in place.
uint32_t Process(rex::PPCContext& ctx, uint32_t, uint32_t record) {
  ++g_seen.processes;
  g_seen.process_ctx = &ctx;
  // The details record is three words, so 16 bytes of the calling context's own stack hold it, and
  // the scope gives them back on return.
  rex::StackScope out(ctx, 16);
  rex::Call<uint32_t>(ctx, addr::kAudGetVoiceDetails, record, out.address());
  for (int i = 0; i < 3; ++i) g_seen.details[i] = ctx.memory->Read<uint32_t>(out.address() + 4 * i);
  // The channel count sits in bits 16 to 23 of the first word: 0x00060000 means 6 channels.
  uint32_t channels = (g_seen.details[0] >> 16) & 0xFF;
  uint32_t data = g_seen.details[2];
  // One step is 256 floats a channel, so 6 channels make 1536 values. Doubling is exact in binary
  // floating point, which lets the tests compare with equality.
  for (uint32_t i = 0; i < channels * 256; ++i) {
    ctx.memory->Write<float>(data + 4 * i, 2.0f * ctx.memory->Read<float>(data + 4 * i));
  }
  return 0;
}

class EffectTest : public AudioTest {
 protected:
  EffectTest() {
    // The record outlives each test, so counts left by an earlier one would spoil the exact
    // numbers expected here.
    g_seen.queries = g_seen.creates = g_seen.infos = g_seen.processes = g_seen.releases = g_seen.sets = 0;
    g_seen.process_ctx = g_seen.release_ctx = g_seen.set_ctx = nullptr;
    functions.Register(kQuery, &rex::Thunk<&Query>);
    functions.Register(kCreate, &rex::Thunk<&Create>);
    functions.Register(kAddRef, &rex::Thunk<&Nothing>);
    functions.Register(kRelease, &rex::Thunk<&Release>);
    functions.Register(kGetInfo, &rex::Thunk<&GetInfo>);
    functions.Register(kGetParam, &rex::Thunk<&Nothing>);
    functions.Register(kSetParam, &rex::Thunk<&SetParam>);
    functions.Register(kGetCreationWord, &rex::Thunk<&Nothing>);
    functions.Register(kProcess, &rex::Thunk<&Process>);
    functions.Register(kInit, &rex::Thunk<&Nothing>);
    StartEngine(4);
    // Must be in place before the first voice with a chain is created, since Create writes it into
    // the instance.
    g_seen.vtable = VTable(kProcess);
  }

  // Lays the eight method addresses in slot order. The processing method is slot 6 and is passed
  // in, so that a test can point it at an address with no function.
  uint32_t VTable(uint32_t process) {
    uint32_t t = Block(32);
    const uint32_t slots[8] = {kAddRef, kRelease, kGetInfo, kGetParam, kSetParam, kGetCreationWord, process, kInit};
    for (uint32_t i = 0; i < 8; ++i) memory.Write<uint32_t>(t + 4 * i, slots[i]);
    return t;
  }

  // Registers the test effect type; gives its id.
  uint8_t RegisterType() {
    // The record holds a count of one and the address of a 12-byte entry; the entry has the query
    // and creation functions at +4 and +8.
    uint32_t record = Block(8), entry = Block(12);
    memory.Write<uint8_t>(record, 1);
    memory.Write<uint32_t>(record + 4, entry);
    memory.Write<uint32_t>(entry + 4, kQuery);
    memory.Write<uint32_t>(entry + 8, kCreate);
    AudMasterCallLocked(ctx, record);
    // The engine writes the id it chose into the entry's first byte.
    return memory.Read<uint8_t>(entry);
  }

  // A chain header naming effects of these ids.
  uint32_t Chain(const std::vector<uint8_t>& ids) {
    // The spare word keeps the table from being a zero-sized block when the list is empty.
    uint32_t header = Block(8), table = Block(uint32_t(4 * ids.size() + 4));
    memory.Write<uint8_t>(header, uint8_t(ids.size()));
    memory.Write<uint32_t>(header + 4, table);
    for (size_t i = 0; i < ids.size(); ++i) {
      uint32_t entry = Block(8);
      memory.Write<uint8_t>(entry, ids[i]);
      memory.Write<uint32_t>(entry + 4, 0x1234);
      memory.Write<uint32_t>(table + uint32_t(4 * i), entry);
    }
    return header;
  }

  // A mono voice whose 256 equal samples loop for ever, so each step is full of one value and any
  // sample of a frame can be checked.
  uint32_t ConstantVoice(uint32_t chain, int16_t value = 1000) {
    uint32_t voice = CreatePcmVoice(1, 48000, chain);
    EXPECT_EQ(Submit(voice, Pcm(std::vector<int16_t>(256, value)), 512, -1, 0, 256), 0u);
    EXPECT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
    return voice;
  }
};

TEST_F(EffectTest, HostsAnInstanceFromCreationToRetirement) {
  uint8_t id = RegisterType();
  ASSERT_NE(id, 0);
  EXPECT_NE(RegisterType(), id);  // every registration its own id
  uint32_t voice = ConstantVoice(Chain({id, 77}));
  // Two types were registered, yet there is one query: it belongs to creating the instance, not to
  // registering.
  EXPECT_EQ(g_seen.queries, 1);
  EXPECT_EQ(g_seen.creates, 1);
  EXPECT_EQ(g_seen.infos, 1);
  EXPECT_EQ(g_seen.second_block, 0u);
  auto views = engine().Inspect();
  ASSERT_EQ(views.size(), 1u);
  ASSERT_EQ(views[0].chain.size(), 2u);
  EXPECT_EQ(views[0].chain[0].id, id);
  EXPECT_NE(views[0].chain[0].instance, 0u);
  EXPECT_TRUE(views[0].chain[0].enabled);
  EXPECT_EQ(views[0].chain[1].instance, 0u);  // 77 is no registered type
  uint32_t instance = views[0].chain[0].instance;
  EXPECT_EQ(memory.Read<uint32_t>(instance + 4), 0x1234u);

  // Processed on the render side with a correct processing record.
  auto frame = Pull();
  EXPECT_EQ(frame[0], 2000 / 32768.0f);
  // The test thread itself pulls the frame, but the effect must still run on the render context
  // and not on the test's own.
  EXPECT_EQ(g_seen.process_ctx.load(), engine().render_context());
  EXPECT_EQ((g_seen.details[0] >> 16) & 0xFF, 1u);
  EXPECT_EQ(g_seen.details[1], 48000u);
  EXPECT_NE(g_seen.details[2], 0u);

  // Switched off, the step passes it by; on again, it processes again.
  ASSERT_EQ(AudVoiceMethod6Locked(ctx, voice, 0, 0), 0u);
  int before = g_seen.processes;
  Step();
  EXPECT_EQ(g_seen.processes, before);
  ASSERT_EQ(AudVoiceMethod6Locked(ctx, voice, 0, 1), 0u);
  Step();
  EXPECT_EQ(g_seen.processes, before + 1);

  // Parameters reach SetParam on the calling thread.
  uint32_t value = Block(8);
  memory.Write<float>(value, 0.25f);
  ASSERT_EQ(AudVoiceMethod8Locked(ctx, voice, 0, 3, 1, value), 0u);
  EXPECT_EQ(g_seen.sets, 1);
  EXPECT_EQ(g_seen.param_id, 3u);
  EXPECT_EQ(g_seen.param_value, 0.25f);
  EXPECT_EQ(g_seen.set_ctx.load(), &ctx);
  // An effect slot without an instance still answers 0; the unchanged count below shows that
  // nothing was called.
  EXPECT_EQ(AudVoiceMethod8Locked(ctx, voice, 1, 3, 1, value), 0u);  // no instance there
  EXPECT_EQ(g_seen.sets, 1);

  // Release: once, at the next step, on the render side.
  ASSERT_EQ(AudObjectReleaseLocked(ctx, voice), 0u);
  EXPECT_EQ(g_seen.releases, 0);
  // The first step retires the voice; the second would reveal a repeated release.
  Step();
  Step();
  EXPECT_EQ(g_seen.releases, 1);
  EXPECT_EQ(g_seen.release_ctx.load(), engine().render_context());
  EXPECT_EQ(AudVoiceMethod8Locked(ctx, voice, 0, 3, 1, value), audio::kFail);
}

TEST_F(EffectTest, ASubmixRunsItsChainOnItsSummedChannels) {
  uint8_t id = RegisterType();
  uint32_t mix = CreateSubmix(6, Chain({id}), Outputs(0, {}));
  // The mono source feeds submix channels 0 and 1 at full level, so 1000 enters each and leaves
  // the submix's effect as 2000.
  uint32_t voice = CreatePcmVoice(1, 48000, 0, Outputs(mix, {{0, 0, 1.0f}, {0, 1, 1.0f}}));
  ASSERT_EQ(Submit(voice, Pcm(std::vector<int16_t>(256, 1000)), 512, -1, 0, 256), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  auto frame = Pull();
  EXPECT_EQ((g_seen.details[0] >> 16) & 0xFF, 6u);
  EXPECT_EQ(frame[0], 2000 / 32768.0f);
  EXPECT_EQ(frame[1], 2000 / 32768.0f);
  // A handle gives its channels and rate.
  uint32_t out = Block(12);
  ASSERT_EQ(AudGetVoiceDetails(ctx, mix, out), 0u);
  EXPECT_EQ(memory.Read<uint32_t>(out), 6u << 16);
  EXPECT_EQ(memory.Read<uint32_t>(out + 4), 48000u);
  // A handle has no sample data to point at, unlike the processing record, where this word is the
  // buffer address.
  EXPECT_EQ(memory.Read<uint32_t>(out + 8), 0u);
}

TEST_F(EffectTest, HoldingTheEngineLockKeepsProcessingOut) {
  ConstantVoice(Chain({RegisterType()}));
  AudEngineLock(ctx, audio::kEngineLockAcquire);
  std::atomic<bool> pulled{false};
  std::thread device([&] {
    Pull();
    pulled = true;
  });
  while (engine().lock_waits() == 0) std::this_thread::yield();
  // Checked only once a wait on the lock is seen; before that, a count of 0 could just mean that
  // the thread had not got there yet.
  EXPECT_EQ(g_seen.processes, 0);
  EXPECT_FALSE(pulled);
  // Has to come before the join, or the device thread would wait for the lock for ever.
  AudEngineLock(ctx, audio::kEngineLockRelease);
  device.join();
  EXPECT_GT(g_seen.processes, 0);
}

TEST_F(EffectTest, AFaultingEffectIsSwitchedOffAndTheRenderGoesOn) {
  // Replaces the constructor's vtable before the voice exists, so the instance's processing slot
  // leads to no function.
  g_seen.vtable = VTable(kNoFunction);
  ConstantVoice(Chain({RegisterType()}));
  auto frame = Pull();
  EXPECT_EQ(frame[0], 1000 / 32768.0f);  // unprocessed
  auto views = engine().Inspect();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_TRUE(views[0].chain[0].faulted);
  for (int i = 0; i < 5; ++i) Pull();
  // Six pulls plus the four frames kept queued make ten steps, so the fault cost none.
  EXPECT_EQ(engine().steps(), 10u);
}

TEST_F(AudioTest, RoutesSourcesThroughSubmixesIntoTheFoldDown) {
  StartEngine(4);
  const float a = 1000 / 32768.0f, b = -3000 / 32768.0f;
  // Mono to the master reaches both sides.
  uint32_t mono = CreatePcmVoice(1, 48000);
  ASSERT_EQ(Submit(mono, Pcm(std::vector<int16_t>(256, 1000)), 512, -1, 0, 256), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, mono, 0), 0u);
  auto frame = Pull();
  EXPECT_EQ(frame[0], a);
  EXPECT_EQ(frame[1], a);
  ASSERT_EQ(AudObjectReleaseLocked(ctx, mono), 0u);
  // Four frames rendered before the release are still queued; they are drained so the mono voice
  // cannot leak into the next part.
  for (int i = 0; i < 5; ++i) Pull();

  // Stereo through a submix: left to the centre at half level, right to
  // the left surround.
  uint32_t mix = CreateSubmix(6);
  std::vector<int16_t> stereo;
  for (int i = 0; i < 256; ++i) stereo.insert(stereo.end(), {1000, -3000});
  uint32_t voice = CreatePcmVoice(2, 48000, 0, Outputs(mix, {{0, 2, 0.5f}, {1, 4, 1.0f}}));
  ASSERT_EQ(Submit(voice, Pcm(stereo), 1024, -1, 0, 256), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  for (int i = 0; i < 4; ++i) Pull();  // the frames queued before the start
  frame = Pull();
  // Here c is 500 / 32768 and ls is -3000 / 32768. Left gets 0.7071 of both, about -1768 / 32768,
  // and right gets the centre alone, about 354 / 32768.
  const float c = a * 0.5f, ls = b;
  // Written term by term because the comparison is exact, and another grouping of the sums could
  // round differently.
  EXPECT_EQ(frame[0], 0.0f + 0.7071f * c + 0.7071f * ls);
  EXPECT_EQ(frame[1], 0.0f + 0.7071f * c + 0.7071f * 0.0f);
  auto views = engine().Inspect();
  ASSERT_EQ(views.size(), 2u);

  // The output gain, then the clamp.
  rex::audio::SetOutputGain(0.5f);
  for (int i = 0; i < 4; ++i) Pull();
  frame = Pull();
  EXPECT_EQ(frame[1], (0.0f + 0.7071f * c) * 0.5f);
  // Full gain is put back before the clamp is tested, and so that the half gain does not stay set
  // after this test.
  rex::audio::SetOutputGain(1.0f);
  // At a hundredfold volume left comes to about -5.4 and right to about 1.08, so both sides pass
  // the limits and must be clamped.
  ASSERT_EQ(AudVoiceSetVolumeLocked(ctx, voice, 100.0f), 0u);
  for (int i = 0; i < 6; ++i) Pull();
  frame = Pull();
  EXPECT_EQ(frame[0], -1.0f);
  EXPECT_EQ(frame[1], 1.0f);
}

}  // namespace
}  // namespace zt::console::testing

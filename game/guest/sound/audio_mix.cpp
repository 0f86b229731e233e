/*
 * Creates the two audio mix objects, A and B, that go with a music stream. For each, InitAudioMix
 * activates an effect slot of the stream, builds the effect chain from the slots, and has
 * CreateMixObject describe and create the object. The new object's handle lands in a guest word
 * named by the image, and Created handles a refusal.
 */
#include "game/guest/sound/audio_mix.h"

#include "console/audio/audio.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/effect_slots.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

constexpr uint32_t kMixChannels = 6;
constexpr uint32_t kMixRate = 48000;

// The creation description of one mix object, with its output list,
// entry, channel map and routes, on the stack; `header` is its chain
// header (count 1, the chain's fixed table address).
uint32_t CreateMixObject(rex::PPCContext& ctx, uint32_t header, uint32_t table, uint32_t out) {
  rex::Memory& m = *ctx.memory;
  // The parts follow one another: description at 0 (28 bytes and 4 of padding), list at 32, entry
  // at 40, map at 48, routes at 56, 104 bytes in all. They last only until this function returns.
  rex::StackScope frame(ctx, 28 + 4 + 8 + 8 + 8 + 8 * kMixChannels);
  const uint32_t description = frame.address();
  const uint32_t list = description + 32;
  const uint32_t entry = list + 8;
  const uint32_t map = entry + 8;
  const uint32_t routes = map + 8;
  // Stack memory holds old data, and several bytes of these structures are not written below; they
  // must read as 0.
  m.Fill(frame.address(), 0, frame.size());
  const float level = image::Read(m, image::kSoundUnitValue);
  // Each channel goes straight to the channel of the same number at the same level: route 2 starts
  // at byte 16 and holds 2, 2, two zero bytes and the level.
  for (uint32_t i = 0; i < kMixChannels; ++i) {
    m.Write<uint8_t>(routes + 8 * i, uint8_t(i));
    m.Write<uint8_t>(routes + 8 * i + 1, uint8_t(i));
    m.Write<float>(routes + 8 * i + 4, level);
  }
  m.Write<uint8_t>(map, kMixChannels);
  m.Write<uint32_t>(map + 4, routes);
  m.Write<uint32_t>(entry, 0);
  m.Write<uint32_t>(entry + 4, map);
  m.Write<uint8_t>(list, 1);
  m.Write<uint32_t>(list + 4, entry);
  m.Write<uint8_t>(description + 1, kMixChannels);
  m.Write<uint32_t>(description + 4, kMixRate);
  m.Write<uint8_t>(description + 8, 1);
  m.Write<uint8_t>(description + 9, 8);
  m.Write<uint8_t>(description + 10, 1);
  // Unlike the description, the chain header lies outside the stack frame, at the address the
  // caller gives.
  EffectChainHeader* h = m.View<EffectChainHeader>(header);
  h->count = 1;
  h->table = table;
  m.Write<uint32_t>(description + 12, header);
  m.Write<uint32_t>(description + 16, list);
  return console::AudCreateEngineObjectLocked(ctx, description, out);
}

// Zero means success; any other result is logged and passed, with the message's address, to the
// fatal error routine whose entry the image holds.
void Created(rex::PPCContext& ctx, uint32_t result) {
  if (result == 0) return;
  REX_CORE_ERROR("[music] the audio mix object was refused ({:08X})", result);
  rex::Call(ctx, image::Read(image::kRaiseFatalErrorEntry), image::kMixFatalCreate.address, result);
}

}  // namespace

void InitAudioMix(rex::PPCContext& ctx, uint32_t stream) {
  const uint32_t slots = stream + uint32_t(offsetof(MusicStream, effectSlots));
  EffectSlotSetActive(ctx, slots, 1, 1);
  BuildEffectChain(ctx, slots, image::Read(image::kMixChainEntriesA));
  Created(ctx, CreateMixObject(ctx, image::Read(image::kMixChainHeaderA), image::kMixChainTableA.address,
                               image::Read(image::kSoundMixVoiceA)));
  // The image value is the address of the word that the creation filled, so a second read gets the
  // voice itself. This must follow the creation; B gets no such call.
  console::AudVoiceMethod6Locked(ctx, ctx.memory->Read<uint32_t>(image::Read(image::kSoundMixVoiceA)), 0, 1);
  EffectSlotSetActive(ctx, slots, 2, 1);
  BuildEffectChain(ctx, slots, image::Read(image::kMixChainEntriesB));
  Created(ctx, CreateMixObject(ctx, image::Read(image::kMixChainHeaderB), image::kMixChainTableB.address,
                               image::Read(image::kSoundMixVoiceB)));
}

}  // namespace zt::guest::sound

#pragma once
// The game's audio client and its sound banks by name. A bank asked for by
// a name already loaded (compared without regard to case) is that bank;
// any other name makes a new bank kept in the bank list. Until the sound
// subsystem exists a bank is its record with its name, nothing loaded.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

using rex::be;

struct SoundBank {
  uint8_t kind;            // +0
  uint8_t pad1[3];
  be<uint32_t> name;       // +4: console address of its zero-terminated name
  uint8_t state[180];      // +8: the loaded bank's fields
  be<uint32_t> next;       // +188: the next bank of the list
};
static_assert(sizeof(SoundBank) == 192);
static_assert(offsetof(SoundBank, name) == 4);
static_assert(offsetof(SoundBank, next) == 188);

// Creates the game's audio client once.
void AudioClientCreateOnce(rex::PPCContext& ctx);
// `name`: a zero-terminated text. Never 0.
uint32_t GetSoundBank(rex::PPCContext& ctx, uint32_t name);

void RegisterSoundBankFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound

#include "game/guest/sound/sound_banks.h"

#include <cctype>
#include <string>

#include "console/crt/runtime_library.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::sound {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

void AudioClientCreateOnce(rex::PPCContext& ctx) {
  uint32_t global = image::Read(image::kAudioClientGlobal);
  if (ctx.memory->Read<uint32_t>(global) != 0) return;
  uint32_t client = console::OperatorNew(ctx, 1);
  ctx.memory->Write<uint8_t>(client, 0);
  ctx.memory->Write<uint32_t>(global, client);
}

uint32_t GetSoundBank(rex::PPCContext& ctx, uint32_t name) {
  rex::Memory& m = *ctx.memory;
  std::string wanted = m.ReadCString(name);
  uint32_t list = image::Read(image::kSoundBankList);
  uint32_t last_link = list;
  for (uint32_t bank = m.Read<uint32_t>(list); bank != 0; bank = m.View<SoundBank>(bank)->next) {
    if (SameName(m.ReadCString(m.View<SoundBank>(bank)->name), wanted)) return bank;
    last_link = bank + uint32_t(offsetof(SoundBank, next));
  }
  uint32_t bank = console::OperatorNew(ctx, sizeof(SoundBank));
  m.Fill(bank, 0, sizeof(SoundBank));
  uint32_t text = console::OperatorNewArray(ctx, uint32_t(wanted.size()) + 1);
  m.WriteCString(text, wanted);
  m.View<SoundBank>(bank)->name = text;
  m.Write<uint32_t>(last_link, bank);
  return bank;
}

void RegisterSoundBankFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kAudioClientCreateOnceEntry), &rex::Thunk<&AudioClientCreateOnce>);
  table.Register(image::Read(image::kGetSoundBankEntry), &rex::Thunk<&GetSoundBank>);
}

}  // namespace zt::guest::sound

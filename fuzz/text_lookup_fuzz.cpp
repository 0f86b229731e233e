// Feeds arbitrary text ids to the text lookup, with the pooled texts it
// uses as formats taken from the input too: the first bytes up to a zero
// are the id, the rest are 16-bit big-endian units, texts separated by a
// zero unit, one pooled text per key of the lookup. The result is the
// lookup's buffer or one of the image's constant texts, terminated within
// 256 units, and nothing is written past the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <lua.hpp>
#include <vector>

#include "console/crt/platform_string.h"
#include "fuzz/guest_console.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/image_data_text_ids.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/script_archive.h"
#include "game/guest/ui/strings_file.h"
#include "game/guest/ui/text_ids.h"

namespace image = zt::guest::image;
namespace core = zt::guest::core;

namespace {

// The keys of every pooled text the lookup reads, index i for key i.
const image::String* const kKeys[] = {
    &image::kTextNoValueKey,     &image::kGameWinnerNoneKey, &image::kGamePitchKey,  &image::kGameLoopPassKey,
    &image::kGameLevel0Key,      &image::kGameLevel1Key,     &image::kGameLevel2Key, &image::kUserKey1,
    &image::kUserKey2,           &image::kUserKey3,          &image::kUserKey4,      &image::kPlayerPlaysOneKey,
    &image::kPlayerPlaysManyKey,
};
constexpr uint32_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);
// One more text: the title of the pack and of the tracks.
constexpr uint32_t kTitleIndex = kKeyCount;
constexpr uint32_t kPoolTexts = kKeyCount + 1;
constexpr uint32_t kSentinel = 0xA5A5A5A5u;

void BuildKeyTable(lua_State* L, void* data) {
  rex::Memory& m = *static_cast<rex::Memory*>(data);
  lua_createtable(L, 0, kPoolTexts);
  for (uint32_t i = 0; i < kKeyCount; ++i) {
    lua_pushnumber(L, i);
    lua_setfield(L, -2, image::Read(m, *kKeys[i]).c_str());
  }
  lua_pushnumber(L, kTitleIndex);
  lua_setfield(L, -2, "TITLE");
  lua_setfield(L, LUA_GLOBALSINDEX, image::Read(m, image::kStringKeyTableName).c_str());
}

struct Console {
  zt::fuzzing::GuestConsole console;
  Console() {
    rex::PPCContext& ctx = console.ctx();
    const uint32_t holder = image::Read(image::kScriptStateHolderGlobal);
    zt::guest::script::HolderStreamConstruct(ctx, holder + 32);
    zt::guest::script::CreateScriptState(ctx, holder);
    lua_State* L = zt::guest::script::HolderState(ctx);
    if (L == nullptr || !zt::guest::script::RunProtected(ctx, L, &BuildKeyTable, &console.memory(), "fuzz")) {
      std::abort();
    }
    // One pack and three tracks, each titled by the last pooled text; the
    // song in play is named by the game's music stream.
    rex::Memory& m = console.memory();
    const uint32_t stream = m.heap().Allocate(256);
    for (uint32_t i = 0; i < 256; i += 4) m.Write<uint32_t>(stream + i, 0);
    m.View<core::Game>(image::Read(image::kGame))->musicStream = stream;
    const uint32_t catalogue = image::Read(image::kSongCatalogue);
    const uint32_t pack = m.heap().Allocate(sizeof(core::CataloguePack));
    core::CataloguePackDefaults(ctx, pack);
    zt::console::StringAssign(ctx, pack + offsetof(core::CataloguePack, idsPackname), "TITLE");
    core::CatalogueInsertPack(ctx, catalogue, pack);
    for (int32_t row : {0, 3, 34}) {
      const uint32_t track = m.heap().Allocate(sizeof(core::CatalogueTrack));
      core::CatalogueTrackDefaults(ctx, track);
      m.View<core::CatalogueTrack>(track)->pack = pack;
      m.View<core::CatalogueTrack>(track)->id = row;
      zt::console::StringAssign(ctx, track + offsetof(core::CatalogueTrack, idsSongname), "TITLE");
      core::CatalogueInsertTrack(ctx, catalogue, track);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console c;
  rex::PPCContext& ctx = c.console.ctx();
  rex::Memory& m = c.console.memory();
  size_t at = 0;
  while (at < size && data[at] != 0) ++at;
  if (at > 300) return 0;
  const uint32_t id = m.heap().Allocate(uint32_t(at) + 1);
  m.WriteBytes(id, data, uint32_t(at));
  m.Write<uint8_t>(id + uint32_t(at), 0);

  // The pooled texts from the rest of the input.
  const uint32_t pool = image::Read(image::kStringPool);
  std::vector<uint32_t> texts;
  size_t next = at + 1;
  for (uint32_t i = 0; i < kPoolTexts; ++i) {
    std::vector<uint16_t> units;
    while (next + 1 < size) {
      const uint16_t u = uint16_t(data[next] << 8 | data[next + 1]);
      next += 2;
      if (u == 0) break;
      units.push_back(u);
    }
    const uint32_t text = m.heap().Allocate(uint32_t(2 * units.size() + 2));
    for (size_t k = 0; k < units.size(); ++k) m.Write<uint16_t>(text + 2 * uint32_t(k), units[k]);
    m.Write<uint16_t>(text + 2 * uint32_t(units.size()), 0);
    m.Write<uint32_t>(pool + 4 * i, text);
    texts.push_back(text);
  }
  m.Write<uint32_t>(pool + offsetof(zt::guest::ui::StringPoolRecord, count), kPoolTexts);

  const uint32_t buffer = image::Read(image::kLookupTextBuffer);
  const uint32_t after = buffer + image::kLookupTextBuffer.size;
  m.Write<uint32_t>(after, kSentinel);
  const uint32_t result = zt::guest::ui::LookupText(ctx, image::Read(image::kTextRecords), id);
  if (m.Read<uint32_t>(after) != kSentinel) std::abort();
  const uint32_t constants[] = {buffer, image::kTextIdMissingNumber.address, image::kTextNoSuchTrack.address,
                                image::kTextUnknownUserText.address, image::kTextUnknownPlayerText.address};
  bool known = false;
  for (uint32_t k : constants) known = known || result == k;
  if (!known) std::abort();
  bool terminated = false;
  for (uint32_t i = 0; i < image::kLookupTextUnits && !terminated; ++i) {
    terminated = m.Read<uint16_t>(buffer + 2 * i) == 0;
  }
  if (!terminated) std::abort();

  m.Write<uint32_t>(pool + offsetof(zt::guest::ui::StringPoolRecord, count), 0);
  for (uint32_t t : texts) m.heap().Free(t);
  m.heap().Free(id);
  return 0;
}

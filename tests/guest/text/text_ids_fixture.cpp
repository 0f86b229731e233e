/*
 * Builds the guest data that a text lookup draws on, then runs the real lookup and returns its
 * result as a host string. Strings live in a pool of addresses, and a script table maps each key
 * to its pool index. Packs and tracks go into the song catalogue; a pack comes first, because a
 * track stores the address AddPack returned. The constructor makes the script state and the
 * catalogue that these helpers need.
 */
#include "tests/guest/text/text_ids_fixture.h"

#include "console/crt/platform_string.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/progress.h"
#include "game/guest/image_data_text_ids.h"
#include "game/guest/ui/strings_file.h"
#include "game/guest/ui/text_ids.h"

namespace zt::guest::testing {

TextIdsFixture::TextIdsFixture() {
  CreateState();
  core::SongCatalogueConstruct(ctx(), catalogue());
}

uint32_t TextIdsFixture::records() const { return image::Read(image::kTextRecords); }
uint32_t TextIdsFixture::progress() const { return core::ProgressRecordAddress(0); }
uint32_t TextIdsFixture::catalogue() const { return image::Read(image::kSongCatalogue); }

// Entry i goes to pool slot i, and its key maps to i: keys A and B give {["A"] = 0, ["B"] = 1, }.
// Keys enter the script unescaped, so they must hold no quotes or backslashes.
void TextIdsFixture::SetStrings(const std::vector<std::pair<std::string, std::string>>& texts) {
  const uint32_t pool = image::Read(image::kStringPool);
  std::string table = image::Read(memory(), image::kStringKeyTableName) + " = {";
  for (size_t i = 0; i < texts.size(); ++i) {
    // Widens byte by byte, so the texts should be ASCII.
    std::u16string wide(texts[i].second.begin(), texts[i].second.end());
    memory().Write<uint32_t>(pool + 4 * uint32_t(i), WideText(wide));
    table += "[\"" + texts[i].first + "\"] = " + std::to_string(i) + ", ";
  }
  memory().Write<uint32_t>(pool + offsetof(ui::StringPoolRecord, count), uint32_t(texts.size()));
  ASSERT_EQ(Run(table + "}"), 0) << last_error;
}

uint32_t TextIdsFixture::AddPack(int32_t id, const std::string& title_key) {
  const uint32_t p = Block(sizeof(core::CataloguePack));
  // Defaults go first so that they cannot overwrite the id and title key, and the insertion waits
  // until both are set.
  core::CataloguePackDefaults(ctx(), p);
  memory().View<core::CataloguePack>(p)->id = id;
  console::StringAssign(ctx(), p + offsetof(core::CataloguePack, idsPackname), title_key);
  EXPECT_TRUE(core::CatalogueInsertPack(ctx(), catalogue(), p));
  return p;
}

uint32_t TextIdsFixture::AddTrack(uint32_t pack, int32_t row, const std::string& title_key) {
  const uint32_t t = Block(sizeof(core::CatalogueTrack));
  core::CatalogueTrackDefaults(ctx(), t);
  memory().View<core::CatalogueTrack>(t)->pack = pack;
  memory().View<core::CatalogueTrack>(t)->id = row;
  console::StringAssign(ctx(), t + offsetof(core::CatalogueTrack, idsSongname), title_key);
  EXPECT_TRUE(core::CatalogueInsertTrack(ctx(), catalogue(), t));
  return t;
}

uint32_t TextIdsFixture::WideText(std::u16string_view text) {
  const uint32_t a = Block(uint32_t(2 * text.size() + 2));
  for (size_t i = 0; i < text.size(); ++i) memory().Write<uint16_t>(a + 2 * uint32_t(i), text[i]);
  return a;
}

void TextIdsFixture::SetUserName(uint32_t user, std::u16string_view name) {
  // Records are 64 bytes apart with the name at byte 8, so a name longer than 27 units would run
  // into the next record.
  const uint32_t a = image::Read(image::kPlayerSignInRecords) + 64 * user + 8;
  for (size_t i = 0; i <= name.size(); ++i) {
    memory().Write<uint16_t>(a + 2 * uint32_t(i), i < name.size() ? name[i] : 0);
  }
}

// Stops at the terminator or after 1024 units; each unit outside ASCII becomes one '?'.
std::string TextIdsFixture::Wide(uint32_t address) const {
  std::string out;
  for (uint32_t i = 0; i < 1024; ++i) {
    const uint16_t u = memory().Read<uint16_t>(address + 2 * i);
    if (u == 0) break;
    out += u < 0x80 ? char(u) : '?';
  }
  return out;
}

std::string TextIdsFixture::Lookup(const std::string& id) {
  return Wide(ui::LookupText(ctx(), records(), GuestText(id)));
}

}  // namespace zt::guest::testing

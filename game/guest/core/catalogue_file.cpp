/*
 * Reads a content folder's catalogue text and turns it into one pack with its tracks and firework
 * models, linked into the song catalogue. The pack section is read first, then the track and model
 * sections in list order, then the firework files and the icon sheet. Each parser allocates a
 * record in console memory, sets its defaults and fills it by key and byte offset. Until a record
 * is linked its parser or caller frees it; afterwards a failure removes the whole pack by id.
 * Faulty content packs are left out, while unreadable files of the game's own pack can end in a
 * fatal error.
 */
#include "game/guest/core/catalogue_file.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/content_scan.h"
#include "game/guest/core/fatal_text.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/ini_file.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::core {
namespace {

// Joined to the root text with nothing between them, so a root has to end in its own separator.
constexpr std::string_view kCatalogueFileName = "contents.txt";
constexpr std::string_view kIconSheetFileName = "Unlock_firework_Icons.tga";
constexpr std::string_view kPackSection = "Pack";
// Matched by case as the start of a section name; a section with neither prefix is passed over
// without failing the pack.
constexpr std::string_view kTrackPrefix = "Track_";
constexpr std::string_view kModelPrefix = "Model_";

// Picks the ini reader that converts the value, and so what is written at the field's offset.
enum class KeyKind { kInt, kFloat, kString };
// One required key of a section: where its value goes in the record.
struct KeyField {
  std::string key;
  KeyKind kind;
  // In bytes from the start of the record. The value's kind must suit the field there, as nothing
  // checks it.
  uint32_t offset;
};

// Reads the keys in order; false at the first one missing (the keys after
// it are not read). `missing` receives that key.
bool ReadKeys(rex::PPCContext& ctx, uint32_t ini, std::string_view section, uint32_t record,
              const std::vector<KeyField>& keys, std::string* missing) {
  // Values read before a missing key stay in the record, so on false the caller has to discard the
  // record as a whole. `missing` may be null when the caller has no use for the name.
  for (const KeyField& k : keys) {
    uint32_t out = record + k.offset;
    bool found = k.kind == KeyKind::kInt     ? IniKeyInt(ctx, ini, section, k.key, out)
                 : k.kind == KeyKind::kFloat ? IniKeyFloat(ctx, ini, section, k.key, out)
                                             : IniKeyString(ctx, ini, section, k.key, out);
    if (!found) {
      if (missing) *missing = k.key;
      return false;
    }
  }
  return true;
}

// The six leaderboard view keys of a section, into the words from `first_offset`.
using LeaderboardKeyTexts = std::array<const image::String*, 6>;
// The order is the order of the words in the record: text i lands at 4 x i past the first offset.
// For a pack, whose views start at 112, text 4 goes to 128.
constexpr LeaderboardKeyTexts kPackLeaderboardKeys = {
    &image::kPackLeaderboardKey0, &image::kPackLeaderboardKey1, &image::kPackLeaderboardKey2,
    &image::kPackLeaderboardKey3, &image::kPackLeaderboardKey4, &image::kPackLeaderboardKey5};
constexpr LeaderboardKeyTexts kTrackLeaderboardKeys = {
    &image::kTrackLeaderboardKey0, &image::kTrackLeaderboardKey1, &image::kTrackLeaderboardKey2,
    &image::kTrackLeaderboardKey3, &image::kTrackLeaderboardKey4, &image::kTrackLeaderboardKey5};

void AppendLeaderboardKeys(const rex::Memory& m, std::vector<KeyField>& keys, const LeaderboardKeyTexts& texts,
                           uint32_t first_offset) {
  for (uint32_t i = 0; i < 6; ++i) keys.push_back({image::Read(m, *texts[i]), KeyKind::kInt, first_offset + 4 * i});
}

// Goes by the id and not by the isDlc byte, which is set only after all sections are parsed and
// would still be unset while tracks and models are read.
bool IsDlcPack(const rex::Memory& m, uint32_t pack) { return m.View<CataloguePack>(pack)->id != 0; }

// For a model that is in no chain, list or track slot yet; freeing a linked one would leave those
// pointers dangling. The section name is copied to console memory because the message takes an
// address.
void DiscardModel(rex::PPCContext& ctx, uint32_t model, const std::string& section) {
  GuestText name(ctx, section);
  DebugPrint(ctx, image::kDbgModelRefused, name.address());
  CatalogueModelDestroy(ctx, model);
  console::OperatorDelete(ctx, model);
}

}  // namespace

// The game's own pack goes in before the content packages, so its ids are taken first and a later
// pack that repeats one is refused. The scan runs whatever the first read returned.
void LoadSongCatalogue(rex::PPCContext& ctx, uint32_t catalogue) {
  {
    GuestText root(ctx, image::Read(*ctx.memory, image::kBaseContentRoot));
    ParseCatalogueFile(ctx, catalogue, root.address());
  }
  ScanContentPackages(ctx, catalogue);
}

// Returns the pack's address, or 0 when nothing of it is left in the catalogue. Every way out
// after the ini record is set up has to destroy that record.
uint32_t ParseCatalogueFile(rex::PPCContext& ctx, uint32_t catalogue, uint32_t root) {
  rex::Memory& m = *ctx.memory;
  std::string root_text = m.ReadCString(root);
  GuestText path(ctx, root_text + std::string(kCatalogueFileName));
  DebugPrint(ctx, image::kDbgCatalogueRead, path.address());

  rex::StackRecord<IniFile> ini(ctx);
  IniFileInit(ctx, ini.address());
  if (!LoadIniFile(ctx, ini.address(), path.address())) {
    DebugPrint(ctx, image::kDbgCatalogueNotRead, path.address());
    IniFileDestroy(ctx, ini.address());
    return 0;
  }

  rex::StackScope out(ctx, 16);
  // Cleared first, so the test below reads a defined value even if the parser leaves the slot
  // alone.
  m.Write<uint32_t>(out.address(), 0);
  if (!ParseCataloguePack(ctx, catalogue, ini.address(), out.address()) || m.Read<uint32_t>(out.address()) == 0) {
    DebugPrint(ctx, image::kDbgCatalogueNoPack, path.address());
    IniFileDestroy(ctx, ini.address());
    return 0;
  }
  uint32_t pack = m.Read<uint32_t>(out.address());
  int32_t id = m.View<CataloguePack>(pack)->id;
  // A content pack's id indexes the progress tables' pack rows.
  if (id != 0 && (id < 0 || id > kMaxPackId)) {
    DebugPrint(ctx, image::kDbgPackIdOutOfRange, id);
    CataloguePackDestroy(ctx, pack);
    console::OperatorDelete(ctx, pack);
    IniFileDestroy(ctx, ini.address());
    return 0;
  }
  // A refused pack is in no list, so it is freed directly. RemoveCataloguePack would be wrong
  // here: it goes by id and would take out the pack that already holds this one.
  if (!CatalogueInsertPack(ctx, catalogue, pack)) {
    CataloguePackDestroy(ctx, pack);
    console::OperatorDelete(ctx, pack);
    IniFileDestroy(ctx, ini.address());
    return 0;
  }
  console::StringAssign(ctx, pack + offsetof(CataloguePack, rootPath), root_text);

  // Item 0 is not looked at, since the pack's section was already read by its name. A zero address
  // ends the list.
  for (int32_t i = 1;; ++i) {
    uint32_t name = StringListItem(ctx, ini.address(), i);
    if (name == 0) break;
    std::string section = m.ReadCString(name);
    bool ok = true;
    if (section.starts_with(kTrackPrefix)) {
      ok = ParseCatalogueTrack(ctx, catalogue, ini.address(), name, pack);
    } else if (section.starts_with(kModelPrefix)) {
      ok = ParseCatalogueModel(ctx, catalogue, ini.address(), name, pack);
    }
    // One bad section costs the whole pack. The pack is in the catalogue by now, so removal by id
    // also takes the tracks and models linked so far.
    if (!ok) {
      DebugPrint(ctx, image::kDbgCatalogueSectionFailed, id, root);
      RemoveCataloguePack(ctx, catalogue, id);
      IniFileDestroy(ctx, ini.address());
      return 0;
    }
  }

  // Only content packs bring their own strings file, which is loaded once all sections have been
  // accepted.
  if (id != 0) {
    uint32_t script_state = m.Read<uint32_t>(image::Read(image::kScriptStateHolderGlobal));
    // The pack's strings file is named by the id's decimal text and the root.
    GuestText id_text(ctx, std::to_string(id));
    rex::Call(ctx, image::Read(image::kLoadStringsFileForCatalogueEntry), image::Read(image::kStringPool),
              script_state, id_text.address(), root);
    m.View<CataloguePack>(pack)->isDlc = 1;
  }

  // The icon sheet is tried only when the model files loaded. Both need the parsed records, so
  // this has to follow the section loop.
  bool loaded = LoadCatalogueModelFiles(ctx, pack, root) && LoadCatalogueTexture(ctx, pack, root);
  IniFileDestroy(ctx, ini.address());
  if (!loaded) {
    DebugPrint(ctx, image::kDbgCatalogueFilesFailed, id, root);
    RemoveCataloguePack(ctx, catalogue, id);
    return 0;
  }
  DebugPrint(ctx, image::kDbgCataloguePackRead, id);
  return pack;
}

// On success `out` holds a pack that the caller owns and must insert or free. On failure the pack
// is already freed and `out` is 0.
bool ParseCataloguePack(rex::PPCContext& ctx, uint32_t /*catalogue*/, uint32_t ini, uint32_t out) {
  rex::Memory& m = *ctx.memory;
  uint32_t pack = console::OperatorNew(ctx, sizeof(CataloguePack));
  // The defaults come before any key is read, because a missing key sends a partly filled record
  // to CataloguePackDestroy, which frees its strings.
  CataloguePackDefaults(ctx, pack);
  m.Write<uint32_t>(out, pack);

  std::vector<KeyField> keys{
      {image::Read(m, image::kCatalogueIdKey), KeyKind::kInt, offsetof(CataloguePack, id)},
      {"IdsPackname", KeyKind::kString, offsetof(CataloguePack, idsPackname)},
  };
  AppendLeaderboardKeys(m, keys, kPackLeaderboardKeys, offsetof(CataloguePack, leaderboardViews));
  keys.push_back({"UnlockFireworkUSize", KeyKind::kFloat, offsetof(CataloguePack, unlockFireworkUSize)});
  keys.push_back({"UnlockFireworkVSize", KeyKind::kFloat, offsetof(CataloguePack, unlockFireworkVSize)});

  std::string missing;
  if (ReadKeys(ctx, ini, kPackSection, pack, keys, &missing)) return true;
  GuestText key(ctx, missing);
  DebugPrint(ctx, image::kDbgPackKeyMissing, key.address());
  CataloguePackDestroy(ctx, pack);
  console::OperatorDelete(ctx, pack);
  m.Write<uint32_t>(out, 0);
  return false;
}

// On false the track is either already freed here (missing key, id out of range) or still chained
// to the pack (id taken). The caller handles both by removing the pack, and must not free the
// track itself.
bool ParseCatalogueTrack(rex::PPCContext& ctx, uint32_t catalogue, uint32_t ini, uint32_t section_name,
                         uint32_t pack) {
  rex::Memory& m = *ctx.memory;
  std::string section = m.ReadCString(section_name);
  DebugPrint(ctx, image::kDbgTrackRead, section_name);
  uint32_t track = console::OperatorNew(ctx, sizeof(CatalogueTrack));
  CatalogueTrackDefaults(ctx, track);
  m.View<CatalogueTrack>(track)->pack = pack;

  std::vector<KeyField> keys{
      {image::Read(m, image::kCatalogueIdKey), KeyKind::kInt, offsetof(CatalogueTrack, id)},
      {"Filename", KeyKind::kString, offsetof(CatalogueTrack, fileName)},
      {"IdsSongname", KeyKind::kString, offsetof(CatalogueTrack, idsSongname)},
  };
  AppendLeaderboardKeys(m, keys, kTrackLeaderboardKeys, offsetof(CatalogueTrack, leaderboardViews));
  constexpr const char* kLevelNames[3] = {"Easy", "Medium", "Hard"};
  for (uint32_t level = 0; level < 3; ++level) {
    // Each icon takes 12 bytes from offset 100, so Hard has U at 124 and V at 128. The third
    // float, at 132, has no key and keeps its default.
    uint32_t icon = offsetof(CatalogueTrack, unlockIcons) + level * sizeof(UnlockIcon);
    keys.push_back({std::string("UnlockFireworkUCoord_") + kLevelNames[level], KeyKind::kFloat, icon});
    keys.push_back({std::string("UnlockFireworkVCoord_") + kLevelNames[level], KeyKind::kFloat, icon + 4});
  }
  if (!ReadKeys(ctx, ini, section, track, keys, nullptr)) {
    // Flag bit 0 frees the record together with its strings, so no OperatorDelete follows.
    CatalogueTrackDestroy(ctx, track, 1);
    return false;
  }
  // A content pack's track id is a row of the progress tables.
  int32_t id = m.View<CatalogueTrack>(track)->id;
  // The range holds for content packs only; ids in the game's own pack are taken as they stand.
  if (IsDlcPack(m, pack) && (id < 0 || id > kMaxTrackId)) {
    DebugPrint(ctx, image::kDbgTrackIdOutOfRange, id);
    CatalogueTrackDestroy(ctx, track, 1);
    return false;
  }
  // Chained before it is listed, so a track refused for its id still has an owner that will free
  // it.
  CatalogueAppendTrack(ctx, pack, track);
  return CatalogueInsertTrack(ctx, catalogue, track);  // a refused track stays in the pack's chain
}

// Needs an id and a first file name; a model not unlocked from the start also needs a track name
// and a difficulty. Up to the chaining near the end, failures free the model here.
bool ParseCatalogueModel(rex::PPCContext& ctx, uint32_t catalogue, uint32_t ini, uint32_t section_name,
                         uint32_t pack) {
  rex::Memory& m = *ctx.memory;
  std::string section = m.ReadCString(section_name);
  DebugPrint(ctx, image::kDbgModelRead, section_name);
  uint32_t model = console::OperatorNew(ctx, sizeof(CatalogueModel));
  CatalogueModelDefaults(ctx, model);
  m.View<CatalogueModel>(model)->pack = pack;

  std::string id_key = image::Read(m, image::kCatalogueIdKey);
  if (!ReadKeys(ctx, ini, section, model,
                {{id_key, KeyKind::kInt, offsetof(CatalogueModel, id)},
                 {"Filename", KeyKind::kString, offsetof(CatalogueModel, fileName)}},
                nullptr)) {
    DiscardModel(ctx, model, section);
    return false;
  }
  // Optional, so the result is not looked at. An empty second name later means the model has one
  // file.
  IniKeyString(ctx, ini, section, image::Read(m, image::kModelSecondFileKey),
               model + offsetof(CatalogueModel, fileName2));
  uint32_t always = IniGetValue(ctx, ini, section, image::Read(m, image::kModelAlwaysAvailableKey));
  // Only the value 1 sets the flag: "2" gives 0. Without the key the default stays.
  if (always != 0) m.View<CatalogueModel>(model)->unlockedFromStart = console::CrtAtoi(ctx, always) == 1 ? 1 : 0;

  if (m.View<CatalogueModel>(model)->unlockedFromStart == 0) {
    uint32_t hidden = IniGetValue(ctx, ini, section, "HiddenInTrack");
    bool has_difficulty = IniKeyInt(ctx, ini, section, "Difficulty", model + offsetof(CatalogueModel, difficulty));
    if (hidden == 0 || !has_difficulty) {
      DiscardModel(ctx, model, section);
      return false;
    }
    // The difficulty picks one of the track's three slots.
    int32_t difficulty = m.View<CatalogueModel>(model)->difficulty;
    if (difficulty < 0 || difficulty > 2) {
      DebugPrint(ctx, image::kDbgModelDifficultyOutOfRange, difficulty);
      DiscardModel(ctx, model, section);
      return false;
    }
    std::string track_name = m.ReadCString(hidden);
    uint32_t found = 0;
    // Searches this pack's chain alone, which holds just the tracks parsed so far. A track's
    // section must therefore come before that of a model hidden in it, or the link is not made.
    for (uint32_t t = m.View<CataloguePack>(pack)->firstTrack.addr(); t != 0; t = m.View<CatalogueTrack>(t)->next.addr()) {
      uint32_t name = t + offsetof(CatalogueTrack, fileName);
      if (console::StringLength(m, name) == track_name.size() && console::StringCompare(m, name, track_name) == 0) {
        found = t;
        break;
      }
    }
    if (found != 0) {
      // The link goes both ways. Difficulty 1 fills hiddenModels[1], which the range check above
      // keeps inside the array. A later model with the same track and difficulty takes the slot
      // over.
      m.View<CatalogueModel>(model)->hiddenTrack = found;
      m.View<CatalogueTrack>(found)->hiddenModels[difficulty] = model;
    } else {
      // Not a failure: the model still joins the catalogue, with hiddenTrack at its default.
      DebugPrint(ctx, image::kDbgHiddenTrackMissing, hidden);
    }
  }

  // The third and fourth D floats of the first shape, then its three K floats.
  constexpr uint32_t kShape = offsetof(CatalogueModel, shapes);
  // Worked out from the shapes at 32: the D floats land at 44 and 48, the K floats at 52, 56 and
  // 60. The parameter keys below must keep this order.
  const uint32_t parameter_offsets[5] = {
      kShape + offsetof(ModelShape, dFloats) + 8, kShape + offsetof(ModelShape, dFloats) + 12,
      kShape + offsetof(ModelShape, kFloats), kShape + offsetof(ModelShape, kFloats) + 4,
      kShape + offsetof(ModelShape, kFloats) + 8};
  const image::String* parameter_keys[5] = {&image::kModelParameterKey0, &image::kModelParameterKey1,
                                            &image::kModelParameterKey2, &image::kModelParameterKey3,
                                            &image::kModelParameterKey4};
  // All five are optional. They are stored now because LoadCatalogueModelFiles later hands the
  // same shapes to the file reader.
  for (int i = 0; i < 5; ++i) {
    IniKeyFloat(ctx, ini, section, image::Read(m, *parameter_keys[i]), model + parameter_offsets[i]);
  }

  CatalogueAppendModel(ctx, pack, model);
  // A model whose id is taken stays in the pack's chain; the caller then
  // removes the whole pack with it.
  return CatalogueInsertModel(ctx, catalogue, model);
}

// Walks the pack's own chain and stops at the first content pack file that fails the check. Models
// before it may already be filled; the caller drops them with the pack.
bool LoadCatalogueModelFiles(rex::PPCContext& ctx, uint32_t pack, uint32_t root) {
  rex::Memory& m = *ctx.memory;
  std::string root_text = m.ReadCString(root);
  for (uint32_t r = m.View<CataloguePack>(pack)->firstModel.addr(); r != 0; r = m.View<CatalogueModel>(r)->next.addr()) {
    std::string second = console::StringRead(m, r + offsetof(CatalogueModel, fileName2));
    GuestText first_path(ctx, root_text + console::StringRead(m, r + offsetof(CatalogueModel, fileName)));
    GuestText second_path(ctx, root_text + second);
    // A content pack is the player's: one that lacks a file, or holds one
    // that cannot be read, is left out and the game goes on. The game's own
    // files must all be there (the reader's failure is fatal).
    if (IsDlcPack(m, pack)) {
      for (const GuestText* path : {&first_path, &second_path}) {
        // With no second name the second path is just the root, which is no file to test.
        if (path == &second_path && second.empty()) continue;
        if (GameFileReadable(ctx, path->address())) continue;
        REX_CORE_WARN("[dlc] content pack {} is left out: its firework model file {} cannot be read",
                      int32_t(m.View<CataloguePack>(pack)->id), m.ReadCString(path->address()));
        return false;
      }
    }
    // Gets the address of the first of the two shapes, and a path of 0 instead of the bare root
    // when there is no second file.
    uint32_t ok = rex::Call<uint32_t>(ctx, image::Read(image::kParseSongInfoFileEntry),
                                      r + uint32_t(offsetof(CatalogueModel, shapes)), first_path.address(),
                                      second.empty() ? 0u : second_path.address());
    if (ok == 0) RaiseFatalError(ctx, image::kFatalModelFiles);
  }
  return true;
}

bool LoadCatalogueTexture(rex::PPCContext& ctx, uint32_t pack, uint32_t root) {
  rex::Memory& m = *ctx.memory;
  GuestText path(ctx, m.ReadCString(root) + std::string(kIconSheetFileName));
  uint32_t device = m.Read<uint32_t>(render::RenderDeviceAddress());
  // A result of 0 means success; the texture goes straight into the pack's unlockIconSheet field.
  uint32_t result = console::TexLoadFromFile(ctx, device, path.address(), pack + offsetof(CataloguePack, unlockIconSheet));
  if (result != 0) {
    // Returning false makes the caller remove this content pack and lets the game go on. For the
    // game's own pack the damaged file is logged before the fatal error is raised.
    if (IsDlcPack(m, pack)) {
      REX_CORE_WARN("[dlc] content pack {} is left out: its icon sheet {} {}", int32_t(m.View<CataloguePack>(pack)->id),
                    m.ReadCString(path.address()), console::LastTextureLoadFailure());
      return false;
    }
    LogDamagedFile(m.ReadCString(path.address()), console::LastTextureLoadFailure());
    RaiseFatalError(ctx, image::kFatalIconSheet);
  }
  return true;
}

// `file_names` is four strings in a row: the chart file, then three other files built from the
// same base. The string at `base` is used up: both ways out destroy it, so the caller must not use
// or destroy it again.
bool CurrentSongAssign(rex::PPCContext& ctx, uint32_t base, uint32_t file_names, int32_t level) {
  rex::Memory& m = *ctx.memory;
  constexpr uint32_t kStringSize = sizeof(console::PlatformString);
  const image::String* chart[3] = {&image::kChartSuffixEasy, &image::kChartSuffixMedium, &image::kChartSuffixHard};
  const image::String* others[3] = {&image::kSongFileSuffix1, &image::kSongFileSuffix2, &image::kSongFileSuffix3};
  std::string base_text = console::StringRead(m, base);
  // A chart name that is already set is kept, and `level` is then not checked at all. Otherwise a
  // level outside 0 to 2 returns false with all four names untouched.
  if (console::StringLength(m, file_names) == 0) {
    if (level < 0 || level > 2) {
      console::StringDestroy(ctx, base);
      return false;
    }
    console::StringAssign(ctx, file_names, base_text + image::Read(m, *chart[level]));
  }
  for (uint32_t i = 0; i < 3; ++i) {
    // Strings are 28 bytes each, so the three names go to offsets 28, 56 and 84, after the chart
    // name at 0.
    console::StringAssign(ctx, file_names + (i + 1) * kStringSize, base_text + image::Read(m, *others[i]));
  }
  console::StringDestroy(ctx, base);
  return true;
}

void RegisterCatalogueFileFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kLoadSongCatalogueEntry), &rex::Thunk<&LoadSongCatalogue>);
}

}  // namespace zt::guest::core

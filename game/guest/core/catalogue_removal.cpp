// Taking packs out of the song catalogue with everything it holds of them.
#include <cstring>
#include <vector>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/sys/content.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/content_scan.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::core {
namespace {

constexpr uint32_t kPacks = offsetof(SongCatalogue, packs);
constexpr uint32_t kTracks = offsetof(SongCatalogue, tracks);
constexpr uint32_t kModels = offsetof(SongCatalogue, models);

// The ids of the packs `test` picks, in position order.
template <typename Test>
std::vector<int32_t> NotePackIds(rex::PPCContext& ctx, uint32_t catalogue, Test&& test) {
  // The lock covers the walk alone: it is let go when the ids are returned, and
  // RemoveCataloguePack takes it again for each pack. Ids are kept instead of nodes because a
  // removal erases list nodes, which would break a walk still under way.
  CatalogueLock lock(ctx);
  const rex::Memory& m = *ctx.memory;
  std::vector<int32_t> ids;
  uint32_t list = catalogue + kPacks;
  uint32_t end = console::ListEnd(m, list);
  for (uint32_t node = console::ListBegin(m, list); node != end; node = console::ListNext(m, node)) {
    uint32_t pack = console::ListValue(m, node);
    if (test(pack)) ids.push_back(m.View<CataloguePack>(pack)->id);
  }
  return ids;
}

// Looks each id up afresh, since the lock was free between the noting and this loop. A pack that
// has gone in the meantime is passed over without a message.
void RemoveNoted(rex::PPCContext& ctx, uint32_t catalogue, const std::vector<int32_t>& ids) {
  rex::Memory& m = *ctx.memory;
  for (int32_t id : ids) {
    uint32_t pack = CataloguePackById(ctx, catalogue, id);
    if (pack == 0) continue;
    const CataloguePack* p = m.View<CataloguePack>(pack);
    const image::String& kind = p->rootKind == 2 ? image::kRootKind2Word : image::kRootKindOtherWord;
    // The names point into the pack's own record, so the message has to be printed before
    // RemoveCataloguePack destroys the pack.
    ContentRecordNames names(ctx, p->contentRecord);
    GuestText kind_text(ctx, image::Read(m, kind));
    DebugPrint(ctx, image::kDbgRemovePack, id, kind_text.address(), names.display_name(), names.file_name());
    RemoveCataloguePack(ctx, catalogue, id);
  }
}

// The display name (up to its terminator or 128 units) and the file name
// (up to its terminator or 42 characters) of a content record.
struct RecordKey {
  uint32_t device_id;
  uint32_t content_type;
  std::u16string display_name;
  std::string file_name;
};

// The key holds copies of the texts, so it stays good after the record's memory changes. Whatever
// follows the terminator in either name is left out, so two records that differ only in such
// leftover bytes give equal keys.
RecordKey KeyOf(const rex::Memory& m, uint32_t record) {
  const console::ContentData* d = m.View<console::ContentData>(record);
  RecordKey key{d->device_id, d->content_type, {}, {}};
  for (const auto& unit : d->display_name) {
    if (unit == 0) break;
    key.display_name.push_back(char16_t(uint16_t(unit)));
  }
  key.file_name.assign(d->file_name, strnlen(d->file_name, sizeof(d->file_name)));
  return key;
}

// All four fields have to match. A package with the same names on another device therefore counts
// as a different package.
bool SameKey(const RecordKey& a, const RecordKey& b) {
  return a.device_id == b.device_id && a.content_type == b.content_type && a.display_name == b.display_name &&
         a.file_name == b.file_name;
}

}  // namespace

// Works from the leaves to the root: tracks, models, the open package, the list entry, the icon
// sheet, then the pack itself. Each step still reads fields of the pack, so its memory must go
// last. An unknown id changes nothing.
void RemoveCataloguePack(rex::PPCContext& ctx, uint32_t catalogue, int32_t id) {
  CatalogueLock lock(ctx);
  rex::Memory& m = *ctx.memory;
  uint32_t pack = CataloguePackById(ctx, catalogue, id);
  if (pack == 0) return;
  for (uint32_t t = m.View<CataloguePack>(pack)->firstTrack.addr(); t != 0;) {
    // The link is read before the track is destroyed, as it lies in the memory that goes away. The
    // model loop below does the same.
    uint32_t next = m.View<CatalogueTrack>(t)->next.addr();
    console::ListEraseAll(ctx, catalogue + kTracks, t);
    CatalogueTrackDestroy(ctx, t, 1);
    t = next;
  }
  for (uint32_t r = m.View<CataloguePack>(pack)->firstModel.addr(); r != 0;) {
    uint32_t next = m.View<CatalogueModel>(r)->next.addr();
    console::ListEraseAll(ctx, catalogue + kModels, r);
    CatalogueModelDestroy(ctx, r);
    console::OperatorDelete(ctx, r);
    r = next;
  }
  const CataloguePack* p = m.View<CataloguePack>(pack);
  // The close comes before the destroy because CloseContentPackage takes the root name from the
  // pack. The removal goes on whatever the close returns.
  if (p->isDlc && p->mounted) CloseContentPackage(ctx, pack);
  console::ListEraseAll(ctx, catalogue + kPacks, pack);
  // The icon sheet goes with its pack: a rescan loads it anew.
  uint32_t sheet = m.View<CataloguePack>(pack)->unlockIconSheet;
  if (sheet != 0) console::GfxResourceRelease(ctx, sheet);
  CataloguePackDestroy(ctx, pack);
  console::OperatorDelete(ctx, pack);
}

// The ids are all noted before the first removal starts, so the walk never meets a list that its
// own removals have changed. Packs that are not from content stay.
void RemoveDlcPacks(rex::PPCContext& ctx, uint32_t catalogue) {
  const rex::Memory& m = *ctx.memory;
  RemoveNoted(ctx, catalogue,
              NotePackIds(ctx, catalogue, [&](uint32_t pack) { return m.View<CataloguePack>(pack)->isDlc != 0; }));
}

// Compares by key and not by address, since a pack holds its own copy of its record while
// `records` is a fresh listing. With a count of 0 nothing matches, and each content pack is
// removed.
void RemoveMissingDlcPacks(rex::PPCContext& ctx, uint32_t catalogue, uint32_t records, int32_t count) {
  const rex::Memory& m = *ctx.memory;
  std::vector<RecordKey> installed;
  for (int32_t i = 0; i < count; ++i) installed.push_back(KeyOf(m, records + uint32_t(i) * kContentPackageRecordSize));
  RemoveNoted(ctx, catalogue, NotePackIds(ctx, catalogue, [&](uint32_t pack) {
                const CataloguePack* p = m.View<CataloguePack>(pack);
                if (!p->isDlc) return false;
                if (p->contentRecord == 0) return true;  // matches no record
                RecordKey key = KeyOf(m, p->contentRecord);
                for (const RecordKey& other : installed) {
                  if (SameKey(key, other)) return false;
                }
                return true;
              }));
}

}  // namespace zt::guest::core

/*
 * Keeps a catalogue of packs, tracks and models in guest memory as three linked lists, each sorted
 * by record id. A record is first filled by its defaults function, then given its id and texts,
 * and then inserted; lookups walk a list and return the record's guest address, or 0. The list
 * lookups and insertions share one critical section, which is set up when the global catalogue is
 * constructed, so that has to happen first. Apart from the lists, a pack chains its own tracks and
 * models through their next fields, and those chains are appended to and walked without the lock.
 */
#include "game/guest/core/catalogue.h"

#include <string>

#include "console/crt/runtime_library.h"
#include "console/sys/system.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::core {
namespace {

using console::PlatformList;
using console::PlatformListNode;

// Offsets of the lists inside the catalogue; added to its guest address they give the list address
// that the helpers below take.
constexpr uint32_t kPacks = offsetof(SongCatalogue, packs);
constexpr uint32_t kTracks = offsetof(SongCatalogue, tracks);
constexpr uint32_t kModels = offsetof(SongCatalogue, models);

uint32_t LockAddress() { return image::Read(image::kCatalogueLock); }

CataloguePack* PackAt(const rex::Memory& m, uint32_t a) { return m.View<CataloguePack>(a); }
CatalogueTrack* TrackAt(const rex::Memory& m, uint32_t a) { return m.View<CatalogueTrack>(a); }
CatalogueModel* ModelAt(const rex::Memory& m, uint32_t a) { return m.View<CatalogueModel>(a); }

// The first record of `list` (values in order) that `test` accepts; 0 when none.
template <typename Test>
uint32_t FindIn(rex::PPCContext& ctx, uint32_t list, Test&& test) {
  // Held for the whole walk, the calls to `test` included, and released on return, so the address
  // handed back is no longer covered by it.
  CatalogueLock lock(ctx);
  const rex::Memory& m = *ctx.memory;
  uint32_t end = console::ListEnd(m, list);
  for (uint32_t node = console::ListBegin(m, list); node != end; node = console::ListNext(m, node)) {
    uint32_t value = console::ListValue(m, node);
    if (test(value)) return value;
  }
  return 0;
}

// The counter goes up once per record visited, so index 2 accepts the third record. A negative
// index or one past the end matches nothing and gives 0.
uint32_t NthIn(rex::PPCContext& ctx, uint32_t list, int32_t index) {
  int32_t position = 0;
  return FindIn(ctx, list, [&](uint32_t) { return position++ == index; });
}

bool StringIs(const rex::Memory& m, uint32_t s, std::string_view text) {
  return console::StringLength(m, s) == text.size() && console::StringCompare(m, s, text) == 0;
}

// Ordered insertion into one of the three lists by the id at `id_offset` of
// each record.
bool InsertById(rex::PPCContext& ctx, uint32_t list, uint32_t record, uint32_t id_offset,
                const image::String& taken_text) {
  CatalogueLock lock(ctx);
  const rex::Memory& m = *ctx.memory;
  // Ids are compared unsigned here, so the default id of -1 reads as 0xFFFFFFFF and sorts after
  // the others. The id must be set before insertion, since nothing sorts the list again later.
  uint32_t id = m.Read<uint32_t>(record + id_offset);
  uint32_t head = m.View<PlatformList>(list)->head;
  uint32_t last = m.View<PlatformListNode>(head)->prev;
  // The size test comes first because in an empty list `last` is the head node itself, which holds
  // no record. An id above the last one is appended without a walk.
  if (console::ListSize(m, list) == 0 || m.Read<uint32_t>(console::ListValue(m, last) + id_offset) < id) {
    console::ListPushBack(ctx, list, record);
    return true;
  }
  for (uint32_t node = console::ListBegin(m, list); node != head; node = console::ListNext(m, node)) {
    uint32_t other = m.Read<uint32_t>(console::ListValue(m, node) + id_offset);
    // A duplicate id leaves the list as it was; the refused record is not freed here and stays
    // with the caller.
    if (other == id) {
      DebugPrint(ctx, taken_text, int32_t(id));
      return false;
    }
    // The first larger id marks the place: with 0, 3 and 34 in the list, a new 7 passes 0 and 3
    // and goes in before 34.
    if (other > id) {
      console::CrtListInsertNode(ctx, list, node, record);
      return true;
    }
  }
  console::ListPushBack(ctx, list, record);  // not reached: the last id is above the new one
  return true;
}

// `link` is the address of the field to fill: the owner's first link when the chain is empty,
// otherwise the last record's next, so both cases end in the same write. The next field of
// `record` is not cleared here and must already be 0, as the defaults functions leave it;
// appending a record already at the end would link it to itself.
template <typename Record>
bool AppendToChain(rex::PPCContext& ctx, uint32_t first_link, uint32_t count_field, uint32_t record) {
  rex::Memory& m = *ctx.memory;
  uint32_t link = first_link;
  for (uint32_t r = m.Read<uint32_t>(link); r != 0; r = m.Read<uint32_t>(link)) {
    link = r + uint32_t(offsetof(Record, next));
  }
  m.Write<uint32_t>(link, record);
  m.Write<int32_t>(count_field, m.Read<int32_t>(count_field) + 1);
  return true;
}

}  // namespace

// Enters the critical section for the lifetime of the object, so early returns in a walk leave it
// too.
CatalogueLock::CatalogueLock(rex::PPCContext& ctx) : ctx_(ctx) {
  console::RtlEnterCriticalSection(ctx_, LockAddress());
}
CatalogueLock::~CatalogueLock() { console::RtlLeaveCriticalSection(ctx_, LockAddress()); }

void SongCatalogueConstruct(rex::PPCContext& ctx, uint32_t catalogue) {
  // The global catalogue brings the lock that every catalogue's walks take.
  if (catalogue == image::Read(image::kSongCatalogue)) console::RtlInitializeCriticalSection(ctx, LockAddress());
  console::ListInit(ctx, catalogue + kPacks);
  console::ListInit(ctx, catalogue + kTracks);
  console::ListInit(ctx, catalogue + kModels);
}

void SongCatalogueDestroy(rex::PPCContext& ctx, uint32_t catalogue) {
  console::ListDestroy(ctx, catalogue + kModels);
  console::ListDestroy(ctx, catalogue + kTracks);
  console::ListDestroy(ctx, catalogue + kPacks);
}

// Meant for raw memory: the assignment overwrites the whole record without releasing strings it
// may hold. It has to come before the StringInit calls, or it would wipe the strings they set up.
void CataloguePackDefaults(rex::PPCContext& ctx, uint32_t pack) {
  rex::Memory& m = *ctx.memory;
  *PackAt(m, pack) = CataloguePack{};
  console::StringInit(ctx, pack + offsetof(CataloguePack, idsPackname));
  console::StringInit(ctx, pack + offsetof(CataloguePack, rootPath));
  console::StringInit(ctx, pack + offsetof(CataloguePack, contentRoot));
  float k = image::Read(m, image::kCatalogueDefaultK);
  CataloguePack* p = PackAt(m, pack);
  p->id = -1;
  p->unlockFireworkUSize = k;
  p->unlockFireworkVSize = k;
  p->unlockThirdSize = k;
}

void CatalogueTrackDefaults(rex::PPCContext& ctx, uint32_t track) {
  rex::Memory& m = *ctx.memory;
  *TrackAt(m, track) = CatalogueTrack{};
  console::StringInit(ctx, track + offsetof(CatalogueTrack, fileName));
  console::StringInit(ctx, track + offsetof(CatalogueTrack, idsSongname));
  float k = image::Read(m, image::kCatalogueDefaultK);
  CatalogueTrack* t = TrackAt(m, track);
  t->id = -1;
  for (UnlockIcon& icon : t->unlockIcons) icon = UnlockIcon{k, k, k};
}

void CatalogueModelDefaults(rex::PPCContext& ctx, uint32_t model) {
  rex::Memory& m = *ctx.memory;
  *ModelAt(m, model) = CatalogueModel{};
  console::StringInit(ctx, model + offsetof(CatalogueModel, fileName));
  console::StringInit(ctx, model + offsetof(CatalogueModel, fileName2));
  float k = image::Read(m, image::kCatalogueDefaultK);
  float d = image::Read(m, image::kCatalogueDefaultD);
  CatalogueModel* r = ModelAt(m, model);
  for (ModelShape& shape : r->shapes) {
    for (auto& f : shape.dFloats) f = d;
    for (auto& f : shape.kFloats) f = k;
  }
  r->id = -1;
  r->difficulty = -1;
}

bool CatalogueAppendTrack(rex::PPCContext& ctx, uint32_t pack, uint32_t track) {
  return AppendToChain<CatalogueTrack>(ctx, pack + offsetof(CataloguePack, firstTrack),
                                       pack + offsetof(CataloguePack, trackCount), track);
}

bool CatalogueAppendModel(rex::PPCContext& ctx, uint32_t pack, uint32_t model) {
  return AppendToChain<CatalogueModel>(ctx, pack + offsetof(CataloguePack, firstModel),
                                       pack + offsetof(CataloguePack, modelCount), model);
}

// Releases what the pack owns but not the pack's own memory, nor the tracks and models chained to
// it. The content record is detached before it is deleted, so the pack does not point at a freed
// block.
void CataloguePackDestroy(rex::PPCContext& ctx, uint32_t pack) {
  uint32_t record = PackAt(*ctx.memory, pack)->contentRecord;
  PackAt(*ctx.memory, pack)->contentRecord = 0;
  console::OperatorDelete(ctx, record);
  console::StringDestroy(ctx, pack + offsetof(CataloguePack, contentRoot));
  console::StringDestroy(ctx, pack + offsetof(CataloguePack, rootPath));
  console::StringDestroy(ctx, pack + offsetof(CataloguePack, idsPackname));
}

// Bit 0 of `flags` decides whether the track's memory goes too: 1 frees it, 0 destroys only the
// strings.
void CatalogueTrackDestroy(rex::PPCContext& ctx, uint32_t track, uint32_t flags) {
  console::StringDestroy(ctx, track + offsetof(CatalogueTrack, idsSongname));
  console::StringDestroy(ctx, track + offsetof(CatalogueTrack, fileName));
  if (flags & 1) console::OperatorDelete(ctx, track);
}

void ModelShapeArrayFree(rex::PPCContext& ctx, uint32_t shape) {
  ModelShape* s = ctx.memory->View<ModelShape>(shape);
  uint32_t numbers = s->numbers;
  s->numbers = 0;
  console::OperatorDeleteArray(ctx, numbers);
}

void CatalogueModelDestroy(rex::PPCContext& ctx, uint32_t model) {
  console::StringDestroy(ctx, model + offsetof(CatalogueModel, fileName2));
  // The second shape goes before the first, the reverse of their order in the record. The model's
  // own memory is left to the caller.
  ModelShapeArrayFree(ctx, model + offsetof(CatalogueModel, shapes) + sizeof(ModelShape));
  ModelShapeArrayFree(ctx, model + offsetof(CatalogueModel, shapes));
  console::StringDestroy(ctx, model + offsetof(CatalogueModel, fileName));
}

uint32_t CataloguePackAt(rex::PPCContext& ctx, uint32_t catalogue, int32_t index) {
  return NthIn(ctx, catalogue + kPacks, index);
}

uint32_t CatalogueTrackAt(rex::PPCContext& ctx, uint32_t catalogue, int32_t index) {
  return NthIn(ctx, catalogue + kTracks, index);
}

// Unlike the pack and track versions above, this takes an id and not a position.
uint32_t CatalogueModelAt(rex::PPCContext& ctx, uint32_t catalogue, int32_t id) {
  const rex::Memory& m = *ctx.memory;
  return FindIn(ctx, catalogue + kModels, [&](uint32_t r) { return ModelAt(m, r)->id == id; });
}

uint32_t CataloguePackById(rex::PPCContext& ctx, uint32_t catalogue, int32_t id) {
  const rex::Memory& m = *ctx.memory;
  return FindIn(ctx, catalogue + kPacks, [&](uint32_t r) { return PackAt(m, r)->id == id; });
}

// Matches the file name, not the song name; if several tracks share it, the one with the lowest id
// is returned.
uint32_t CatalogueFindTrackNamed(rex::PPCContext& ctx, uint32_t catalogue, std::string_view name) {
  const rex::Memory& m = *ctx.memory;
  return FindIn(ctx, catalogue + kTracks,
                [&](uint32_t r) { return StringIs(m, r + offsetof(CatalogueTrack, fileName), name); });
}

uint32_t CatalogueFindTrack(rex::PPCContext& ctx, uint32_t catalogue, uint32_t name) {
  return CatalogueFindTrackNamed(ctx, catalogue, ctx.memory->ReadCString(name));
}

uint32_t CatalogueFindModel(rex::PPCContext& ctx, uint32_t catalogue, uint32_t track_name, int32_t level) {
  const rex::Memory& m = *ctx.memory;
  // Copied out of guest memory once, before the walk, and compared with each candidate.
  std::string name = m.ReadCString(track_name);
  return FindIn(ctx, catalogue + kModels, [&](uint32_t r) {
    const CatalogueModel* model = ModelAt(m, r);
    uint32_t track = model->hiddenTrack.addr();
    // The zero test must stay first, since a model without a hidden track has no file name to
    // read.
    return track != 0 && model->difficulty == level && StringIs(m, track + offsetof(CatalogueTrack, fileName), name);
  });
}

// Same match as CatalogueFindModel, but by the hidden track's id in place of its file name.
uint32_t CatalogueModelAtB(rex::PPCContext& ctx, uint32_t catalogue, int32_t track_id, int32_t level) {
  const rex::Memory& m = *ctx.memory;
  return FindIn(ctx, catalogue + kModels, [&](uint32_t r) {
    const CatalogueModel* model = ModelAt(m, r);
    uint32_t track = model->hiddenTrack.addr();
    return track != 0 && model->difficulty == level && TrackAt(m, track)->id == track_id;
  });
}

uint32_t CatalogueModelAtC(rex::PPCContext& ctx, uint32_t catalogue, int32_t index) {
  const rex::Memory& m = *ctx.memory;
  int32_t position = 0;
  // The position advances only for models whose flag is non-zero, because && skips the increment
  // for the rest. With flags 1, 0, 1, index 1 gives the third model.
  return FindIn(ctx, catalogue + kModels,
                [&](uint32_t r) { return ModelAt(m, r)->unlockedFromStart != 0 && position++ == index; });
}

uint32_t CatalogueModelScan(rex::PPCContext& ctx, uint32_t catalogue) {
  const rex::Memory& m = *ctx.memory;
  uint32_t count = 0;
  // The test returns false for each record so that the walk reaches the end of the list; the
  // result of FindIn is not needed. Only a flag of exactly 1 is counted, while CatalogueModelAtC
  // accepts any non-zero value.
  FindIn(ctx, catalogue + kModels, [&](uint32_t r) {
    count += ModelAt(m, r)->unlockedFromStart == 1;
    return false;
  });
  return count;
}

// Follows the pack's own chain, so `index` counts in the order the tracks were appended and not by
// id. An index outside the chain gives 0.
uint32_t PackTrackAt(rex::PPCContext& ctx, uint32_t pack, int32_t index) {
  const rex::Memory& m = *ctx.memory;
  int32_t position = 0;
  for (uint32_t t = PackAt(m, pack)->firstTrack.addr(); t != 0; t = TrackAt(m, t)->next.addr(), ++position) {
    if (position == index) return t;
  }
  return 0;
}

bool CatalogueInsertPack(rex::PPCContext& ctx, uint32_t catalogue, uint32_t pack) {
  return InsertById(ctx, catalogue + kPacks, pack, offsetof(CataloguePack, id), image::kDbgPackIdTaken);
}

bool CatalogueInsertTrack(rex::PPCContext& ctx, uint32_t catalogue, uint32_t track) {
  return InsertById(ctx, catalogue + kTracks, track, offsetof(CatalogueTrack, id), image::kDbgTrackIdTaken);
}

bool CatalogueInsertModel(rex::PPCContext& ctx, uint32_t catalogue, uint32_t model) {
  return InsertById(ctx, catalogue + kModels, model, offsetof(CatalogueModel, id), image::kDbgModelIdTaken);
}

// Binds three of the functions to their guest entry addresses, so that calls made through the
// table reach them; the thunks turn guest registers into typed arguments.
void RegisterCatalogueFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kSongCatalogueConstructEntry), &rex::Thunk<&SongCatalogueConstruct>);
  table.Register(image::Read(image::kSongCatalogueDestroyEntry), &rex::Thunk<&SongCatalogueDestroy>);
  table.Register(image::Read(image::kCatalogueFindTrackEntry), &rex::Thunk<&CatalogueFindTrack>);
}

}  // namespace zt::guest::core

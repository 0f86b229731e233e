#pragma once
// The song catalogue: the content packs (the game's own and every
// downloadable one), the tracks of all packs and the firework models they
// unlock, in three lists kept in ascending id order; each pack also chains
// its own tracks and models in file order. Queries walk the lists under
// the catalogue lock, which every change takes too, so a reader never
// walks a list that is being changed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/crt/platform_list.h"
#include "console/crt/platform_string.h"
#include "runtime/rex/memory/guest_ptr.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::core {

using rex::be;
using rex::GuestPtr;

struct CatalogueTrack;
struct CatalogueModel;

struct SongCatalogue {
  console::PlatformList packs;   // +0
  console::PlatformList tracks;  // +12
  console::PlatformList models;  // +24
};
static_assert(sizeof(SongCatalogue) == 36);
static_assert(offsetof(SongCatalogue, tracks) == 12);
static_assert(offsetof(SongCatalogue, models) == 24);

inline constexpr uint32_t kContentPackageRecordSize = 308;

struct CataloguePack {
  be<int32_t> id;                          // +0: 0 for the game's own pack
  console::PlatformString idsPackname;     // +4: text id of the title
  console::PlatformString rootPath;        // +32: folder of its files
  console::PlatformString contentRoot;     // +60: root name of its mounted package
  uint8_t isDlc;                           // +88
  uint8_t mounted;                         // +89
  uint8_t pad90[2];
  be<int32_t> rootKind;                    // +92: device type of its package
  be<uint32_t> unlockIconSheet;            // +96: texture
  be<float> unlockFireworkUSize;           // +100
  be<float> unlockFireworkVSize;           // +104
  be<float> unlockThirdSize;               // +108
  be<int32_t> leaderboardViews[6];         // +112: 3 x variant + level
  be<int32_t> modelCount;                  // +136
  GuestPtr<CatalogueModel> firstModel;     // +140
  be<int32_t> trackCount;                  // +144
  GuestPtr<CatalogueTrack> firstTrack;     // +148
  be<uint32_t> contentRecord;              // +152: its own copy of its package's 308-byte record
};
static_assert(sizeof(CataloguePack) == 156);
static_assert(offsetof(CataloguePack, idsPackname) == 4);
static_assert(offsetof(CataloguePack, rootPath) == 32);
static_assert(offsetof(CataloguePack, isDlc) == 88);
static_assert(offsetof(CataloguePack, mounted) == 89);
static_assert(offsetof(CataloguePack, unlockIconSheet) == 96);
static_assert(offsetof(CataloguePack, unlockFireworkUSize) == 100);
static_assert(offsetof(CataloguePack, leaderboardViews) == 112);
static_assert(offsetof(CataloguePack, trackCount) == 144);

struct UnlockIcon {
  be<float> u, v, third;
};

struct CatalogueTrack {
  GuestPtr<CataloguePack> pack;              // +0
  console::PlatformString fileName;          // +4: its music file, also its name
  be<int32_t> id;                            // +32: row in the progress tables
  console::PlatformString idsSongname;       // +36
  be<int32_t> leaderboardViews[6];           // +64
  GuestPtr<CatalogueModel> hiddenModels[3];  // +88: per level
  UnlockIcon unlockIcons[3];                 // +100
  GuestPtr<CatalogueTrack> next;             // +136
};
static_assert(sizeof(CatalogueTrack) == 140);
static_assert(offsetof(CatalogueTrack, fileName) == 4);
static_assert(offsetof(CatalogueTrack, id) == 32);
static_assert(offsetof(CatalogueTrack, idsSongname) == 36);
static_assert(offsetof(CatalogueTrack, leaderboardViews) == 64);
static_assert(offsetof(CatalogueTrack, hiddenModels) == 88);
static_assert(offsetof(CatalogueTrack, unlockIcons) == 100);

// A firework's shape data as its shape file reader fills it.
struct ModelShape {
  be<uint32_t> count;       // +0
  be<float> dFloats[4];     // +4: default D
  be<float> kFloats[3];     // +20: default K
  be<uint32_t> numbers;     // +32: owned array (delete[]), 0 until filled
};
static_assert(sizeof(ModelShape) == 36);
static_assert(offsetof(ModelShape, numbers) == 32);

struct CatalogueModel {
  GuestPtr<CataloguePack> pack;         // +0
  console::PlatformString fileName;     // +4
  ModelShape shapes[2];                 // +32
  be<int32_t> id;                       // +104
  console::PlatformString fileName2;    // +108
  GuestPtr<CatalogueTrack> hiddenTrack; // +136
  be<int32_t> difficulty;               // +140
  uint8_t unlockedFromStart;            // +144
  uint8_t pad145[3];
  GuestPtr<CatalogueModel> next;        // +148
};
static_assert(sizeof(CatalogueModel) == 152);
static_assert(offsetof(CatalogueModel, shapes) == 32);
static_assert(offsetof(CatalogueModel, id) == 104);
static_assert(offsetof(CatalogueModel, hiddenTrack) == 136);
static_assert(offsetof(CatalogueModel, difficulty) == 140);
static_assert(offsetof(CatalogueModel, unlockedFromStart) == 144);

// The catalogue lock: held around every walk and change of the lists.
class CatalogueLock {
 public:
  explicit CatalogueLock(rex::PPCContext& ctx);
  ~CatalogueLock();
  CatalogueLock(const CatalogueLock&) = delete;
  CatalogueLock& operator=(const CatalogueLock&) = delete;

 private:
  rex::PPCContext& ctx_;
};

// Construction and destruction of the catalogue (the lock is initialised
// with the global catalogue).
void SongCatalogueConstruct(rex::PPCContext& ctx, uint32_t catalogue);
void SongCatalogueDestroy(rex::PPCContext& ctx, uint32_t catalogue);

void CataloguePackDefaults(rex::PPCContext& ctx, uint32_t pack);
void CatalogueTrackDefaults(rex::PPCContext& ctx, uint32_t track);
void CatalogueModelDefaults(rex::PPCContext& ctx, uint32_t model);
bool CatalogueAppendTrack(rex::PPCContext& ctx, uint32_t pack, uint32_t track);
bool CatalogueAppendModel(rex::PPCContext& ctx, uint32_t pack, uint32_t model);
// Frees the pack's content record and strings (not the record).
void CataloguePackDestroy(rex::PPCContext& ctx, uint32_t pack);
// Frees the strings, and the record too when bit 0 of `flags` is set.
void CatalogueTrackDestroy(rex::PPCContext& ctx, uint32_t track, uint32_t flags);
// Frees fileName2, both shape arrays (the second first) and fileName.
void CatalogueModelDestroy(rex::PPCContext& ctx, uint32_t model);
void ModelShapeArrayFree(rex::PPCContext& ctx, uint32_t shape);

// Queries; 0 when nothing matches. Positions count from 0 in list order.
uint32_t CataloguePackAt(rex::PPCContext& ctx, uint32_t catalogue, int32_t index);
uint32_t CatalogueTrackAt(rex::PPCContext& ctx, uint32_t catalogue, int32_t index);
uint32_t CatalogueModelAt(rex::PPCContext& ctx, uint32_t catalogue, int32_t id);
uint32_t CataloguePackById(rex::PPCContext& ctx, uint32_t catalogue, int32_t id);
// `name`: a zero-terminated text in console memory.
uint32_t CatalogueFindTrack(rex::PPCContext& ctx, uint32_t catalogue, uint32_t name);
uint32_t CatalogueFindTrackNamed(rex::PPCContext& ctx, uint32_t catalogue, std::string_view name);
uint32_t CatalogueFindModel(rex::PPCContext& ctx, uint32_t catalogue, uint32_t track_name, int32_t level);
uint32_t CatalogueModelAtB(rex::PPCContext& ctx, uint32_t catalogue, int32_t track_id, int32_t level);
uint32_t CatalogueModelAtC(rex::PPCContext& ctx, uint32_t catalogue, int32_t index);
uint32_t CatalogueModelScan(rex::PPCContext& ctx, uint32_t catalogue);
uint32_t PackTrackAt(rex::PPCContext& ctx, uint32_t pack, int32_t index);

// Ordered insertion (ids compared as unsigned); false, with a debug
// message, when the list holds the id already.
bool CatalogueInsertPack(rex::PPCContext& ctx, uint32_t catalogue, uint32_t pack);
bool CatalogueInsertTrack(rex::PPCContext& ctx, uint32_t catalogue, uint32_t track);
bool CatalogueInsertModel(rex::PPCContext& ctx, uint32_t catalogue, uint32_t model);

// Pack removal: the pack with its tracks and models, its package closed
// when mounted, its records freed.
void RemoveCataloguePack(rex::PPCContext& ctx, uint32_t catalogue, int32_t id);
void RemoveDlcPacks(rex::PPCContext& ctx, uint32_t catalogue);
// `records`: `count` content package records, the installed packages.
void RemoveMissingDlcPacks(rex::PPCContext& ctx, uint32_t catalogue, uint32_t records, int32_t count);

void RegisterCatalogueFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::core

/*
 * Reads the installed content packages into a side catalogue and exchanges its lists with those of
 * the live one. Each package is opened under one shared scan root, checked, parsed and closed
 * before the next is opened. A pack that parses gets a copy of its record and a root name of its
 * own, and mounting and closing later work from these and the pack's mounted flag. The string pool
 * is refilled before the packages are read, and where both locks are needed the string pool's lock
 * is taken before the catalogue lock.
 */
#include "game/guest/core/content_scan.h"

#include <algorithm>
#include <string>

#include "console/crt/format.h"
#include "console/crt/platform_list.h"
#include "console/crt/runtime_library.h"
#include "console/sys/content.h"
#include "console/sys/status.h"
#include "console/sys/system.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/catalogue_file.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/ui/data_file.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::core {

// Reads the file through once in pieces of up to 4096 bytes and drops the data. A file of 10000
// bytes takes reads of 4096, 4096 and 1808. An empty file counts as readable once it has opened,
// since the loop does not run.
bool GameFileReadable(rex::PPCContext& ctx, uint32_t path) {
  constexpr uint32_t kChunk = 4096;
  rex::StackRecord<ui::DataFile> file(ctx);
  ui::DataFileInit(ctx, file.address(), false);
  bool readable = ui::FileOpenForRead(ctx, file.address(), path);
  if (readable) {
    rex::StackScope chunk(ctx, kChunk);
    const uint32_t size = file->size;
    for (uint32_t done = 0; readable && done < size; ) {
      readable = ui::FileRead(ctx, file.address(), chunk.address(), std::min(kChunk, size - done));
      const uint32_t now = file->position;
      // A read that reports success without moving the position counts as a failure; otherwise the
      // loop would never end.
      readable = readable && now > done;
      done = now;
    }
    ui::FileClose(ctx, file.address());
  }
  // The file object is destroyed whether or not the open worked, while the close above belongs
  // only to a successful open.
  ui::FileObjectDestroy(ctx, file.address());
  return readable;
}

namespace {

using console::ContentData;
using console::DeviceData;
using console::PlatformList;

constexpr uint32_t kRecordSize = kContentPackageRecordSize;
// Records are stepped through and copied by kRecordSize but read through ContentData, so the two
// sizes must agree.
static_assert(sizeof(ContentData) == kRecordSize);

// Holds the string pool's lock (the interface frame holds it around its
// screen update and drawing) for one scope.
class StringPoolLockScope {
 public:
  // Taken on construction and given back on destruction, so an early return cannot leave it held.
  // The object must stay in the scope whose work it guards.
  explicit StringPoolLockScope(rex::PPCContext& ctx) : ctx_(ctx) {
    console::RtlEnterCriticalSection(ctx_, image::Read(image::kStringPoolLock));
  }
  ~StringPoolLockScope() { console::RtlLeaveCriticalSection(ctx_, image::Read(image::kStringPoolLock)); }

 private:
  rex::PPCContext& ctx_;
};

// A catalogue of the scan's own listing every record of `catalogue` that
// did not come from a content package, so that their ids count.
uint32_t CatalogueBeside(rex::PPCContext& ctx, uint32_t catalogue) {
  rex::Memory& m = *ctx.memory;
  uint32_t side = console::OperatorNew(ctx, sizeof(SongCatalogue));
  SongCatalogueConstruct(ctx, side);
  // Held over all three walks, so the packs, tracks and models copied belong to one state of the
  // catalogue.
  CatalogueLock lock(ctx);
  // A track or model without a pack counts as not from content and is carried over.
  auto from_content = [&](uint32_t pack) { return pack != 0 && m.View<CataloguePack>(pack)->isDlc != 0; };
  for (uint32_t pack : console::ListValues(m, catalogue + offsetof(SongCatalogue, packs))) {
    // Only the record's address goes into the side list. Until the swap is finished, these records
    // are listed in both catalogues and belong to the live one.
    if (!from_content(pack)) console::ListPushBack(ctx, side + offsetof(SongCatalogue, packs), pack);
  }
  for (uint32_t track : console::ListValues(m, catalogue + offsetof(SongCatalogue, tracks))) {
    if (!from_content(m.View<CatalogueTrack>(track)->pack.addr())) {
      console::ListPushBack(ctx, side + offsetof(SongCatalogue, tracks), track);
    }
  }
  for (uint32_t model : console::ListValues(m, catalogue + offsetof(SongCatalogue, models))) {
    if (!from_content(m.View<CatalogueModel>(model)->pack.addr())) {
      console::ListPushBack(ctx, side + offsetof(SongCatalogue, models), model);
    }
  }
  return side;
}

// Puts the lists of `side` in place of those of `catalogue` and frees what
// only the old lists held (the earlier content packs), with the string
// pool's lock and the catalogue lock held.
void SwapIn(rex::PPCContext& ctx, uint32_t catalogue, uint32_t side) {
  rex::Memory& m = *ctx.memory;
  StringPoolLockScope strings(ctx);
  CatalogueLock lock(ctx);
  // Whole list heads change places and no record moves. Afterwards `catalogue` lists the carried
  // records with the new content packs, and `side` lists the same carried records with the old
  // content packs.
  for (uint32_t offset : {offsetof(SongCatalogue, packs), offsetof(SongCatalogue, tracks), offsetof(SongCatalogue, models)}) {
    PlatformList* a = m.View<PlatformList>(catalogue + offset);
    PlatformList* b = m.View<PlatformList>(side + offset);
    PlatformList held = *a;
    *a = *b;
    *b = held;
  }
  // Must follow the exchange: `side` now has the old content packs, and removing them also closes
  // any that are still mounted. The carried records are spared, as the live catalogue goes on
  // using them.
  RemoveDlcPacks(ctx, side);
  SongCatalogueDestroy(ctx, side);
  console::OperatorDelete(ctx, side);
}

// `format` with the pack's id into the platform string at `out`; false
// when the text does not fit its 16-byte buffer.
bool FormatPackRoot(rex::PPCContext& ctx, const image::String& format, int32_t id, uint32_t out) {
  rex::Memory& m = *ctx.memory;
  rex::StackScope buffer(ctx, kPackRootBufferSize);
  // The buffer is zeroed and only 15 of its 16 bytes are offered to the formatter, so a text of
  // exactly 15 characters still ends at the last byte.
  m.Fill(buffer.address(), 0, kPackRootBufferSize);
  GuestText format_text(ctx, image::Read(m, format));
  console::FormatValue value{false, uint64_t(int64_t(id)), 0};
  console::ValueArgs args({&value, 1});
  if (console::CrtSnprintf(ctx, buffer.address(), kPackRootBufferSize - 1, format_text.address(), args) < 0) {
    return false;
  }
  console::StringAssignCStr(ctx, out, buffer.address());
  return true;
}

// Gives a pack read from the package `record` its own copy of the record,
// its root name and path, and its device's type. False when its id gives
// no root name that fits.
bool KeepPackageRecord(rex::PPCContext& ctx, uint32_t pack, uint32_t record, int32_t device_type) {
  rex::Memory& m = *ctx.memory;
  // The pack outlives the enumeration buffer that `record` points into, which ReadPackages frees
  // at its end, so it needs a copy of its own.
  uint32_t copy = console::OperatorNew(ctx, kRecordSize);
  console::CrtMemcpy(ctx, copy, record, kRecordSize);
  m.View<ContentData>(copy)->padding[0] = 0;  // the file name always ends in the record
  m.View<ContentData>(copy)->padding[1] = 0;
  m.View<CataloguePack>(pack)->contentRecord = copy;
  int32_t id = m.View<CataloguePack>(pack)->id;
  // Both texts are made from the same id. On a false result the pack already has its record but no
  // device type yet, and ReadPackages takes it out of the catalogue again.
  if (!FormatPackRoot(ctx, image::kPackRootNameFormat, id, pack + offsetof(CataloguePack, contentRoot)) ||
      !FormatPackRoot(ctx, image::kPackRootPathFormat, id, pack + offsetof(CataloguePack, rootPath))) {
    return false;
  }
  m.View<CataloguePack>(pack)->rootKind = device_type;
  return true;
}

// True when the package opened under the scan root holds a catalogue that
// can be read to its end. A package is the player's: one without a readable
// catalogue is left out, where the same read of the game's own files is
// fatal.
bool CatalogueReadable(rex::PPCContext& ctx, const std::string& scan_path) {
  GuestText path(ctx, scan_path + "contents.txt");
  return GameFileReadable(ctx, path.address());
}

// Makes one enumerate call, so at most 15 packages are taken in. A package that fails to open,
// cannot be read or is refused is left out, and the loop goes on to the next.
void ReadPackages(rex::PPCContext& ctx, uint32_t side) {
  rex::Memory& m = *ctx.memory;
  rex::StackScope words(ctx, 16);
  // Three words of the 16-byte block receive results: the size at offset 0, the enumerator handle
  // at 4 and the record count at 8.
  const uint32_t size_out = words.address(), handle_out = size_out + 4, count_out = size_out + 8;
  m.Fill(words.address(), 0, 16);
  uint32_t result = console::SysContentCreateEnumerator(ctx, kContentUserIndex, kContentAnyDevice, kContentTypePacks,
                                                        0, kContentRecordsPerCall, size_out, handle_out);
  if (result != console::kErrorSuccess) {
    DebugPrint(ctx, image::kDbgScanNoEnumerator, result);
    return;
  }
  uint32_t enumerator = m.Read<uint32_t>(handle_out);
  const uint32_t buffer_size = kContentRecordsPerCall * kRecordSize;
  uint32_t buffer = console::OperatorNew(ctx, buffer_size);
  result = console::SysEnumerate(ctx, enumerator, buffer, buffer_size, count_out, 0);
  // The count word is used only after success; in the other cases the count stays 0.
  uint32_t count = result == console::kErrorSuccess ? m.Read<uint32_t>(count_out) : 0;
  // No more files on this first call means that no package is installed, which gets a message of
  // its own instead of an error code.
  if (result == console::kErrorNoMoreFiles) {
    DebugPrint(ctx, image::kDbgScanNoPackages);
  } else if (result != console::kErrorSuccess) {
    DebugPrint(ctx, image::kDbgScanEnumerateFailed, result);
  } else {
    // Keeps the walk over the records inside the buffer, which has room for 15.
    if (count > kContentRecordsPerCall) count = kContentRecordsPerCall;
    RemoveMissingDlcPacks(ctx, side, buffer, int32_t(count));
    GuestText scan_root(ctx, image::Read(m, image::kScanRootName));
    GuestText scan_path(ctx, image::Read(m, image::kScanRootPath));
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t record = buffer + i * kRecordSize;
      rex::StackScope device(ctx, sizeof(DeviceData));
      // Cleared first, so that the device type is 0 and the name empty if the query writes
      // nothing.
      m.Fill(device.address(), 0, sizeof(DeviceData));
      console::SysContentGetDeviceData(ctx, m.View<ContentData>(record)->device_id, device.address());
      int32_t device_type = int32_t(m.View<DeviceData>(device.address())->device_type);
      GuestText kind(ctx, image::Read(m, device_type == 1 ? image::kDeviceType1Word : image::kDeviceTypeOtherWord));
      DebugPrint(ctx, image::kDbgScanPackage, kind.address(), i, record + uint32_t(offsetof(ContentData, display_name)),
                 device.address() + uint32_t(offsetof(DeviceData, name)));

      // Each way out of this iteration closes the scan root, because the next package is opened
      // under the same name.
      if (console::SysContentCreate(ctx, kContentUserIndex, scan_root.address(), record, kContentOpenExisting, 0, 0,
                                    0) != console::kErrorSuccess) {
        console::SysContentClose(ctx, scan_root.address(), 0);
        DebugPrint(ctx, image::kDbgScanOpenFailed, i);
        continue;
      }
      if (!CatalogueReadable(ctx, m.ReadCString(scan_path.address()))) {
        console::SysContentClose(ctx, scan_root.address(), 0);
        DebugPrint(ctx, image::kDbgScanOpenFailed, i);
        continue;
      }
      // A result of 0 means the catalogue was refused and nothing of it was added, so only the
      // close remains to be done.
      uint32_t pack = ParseCatalogueFile(ctx, side, scan_path.address());
      if (pack != 0 && !KeepPackageRecord(ctx, pack, record, device_type)) {
        // The id is read before the removal, which destroys the pack it is stored in.
        int32_t id = m.View<CataloguePack>(pack)->id;
        DebugPrint(ctx, image::kDbgScanRootTooLong, id);
        RemoveCataloguePack(ctx, side, id);
      }
      // The package is open only while its files are read. MountPackContent opens it again later
      // under the pack's own root.
      console::SysContentClose(ctx, scan_root.address(), 0);
      DebugPrint(ctx, image::kDbgScanClosed, i);
    }
  }
  console::OperatorDelete(ctx, buffer);
  console::SysCloseHandle(ctx, enumerator);
}

}  // namespace

// The 16 zero bytes serve as an empty text for both the UTF-16 name and the plain one. The
// addresses point into the record or into this object's stack space, so they must not be used
// after either is gone.
ContentRecordNames::ContentRecordNames(rex::PPCContext& ctx, uint32_t record) : empty_(ctx, 16) {
  ctx.memory->Fill(empty_.address(), 0, 16);
  display_name_ = record ? record + uint32_t(offsetof(ContentData, display_name)) : empty_.address();
  file_name_ = record ? record + uint32_t(offsetof(ContentData, file_name)) : empty_.address();
}

void ScanContentPackages(rex::PPCContext& ctx, uint32_t catalogue) {
  rex::Memory& m = *ctx.memory;
  // The content packs are built anew beside the catalogue that the main
  // thread reads, and swapped in at the end.
  uint32_t side = CatalogueBeside(ctx, catalogue);
  {
    // The pool is cleared and filled from the strings file before ReadPackages, since packs bring
    // strings too and a later clear would drop them. The inner scope gives the lock back before
    // the slower package reads begin.
    StringPoolLockScope strings(ctx);
    uint32_t pool = image::Read(image::kStringPool);
    uint32_t script_state = m.Read<uint32_t>(image::Read(image::kScriptStateHolderGlobal));
    rex::Call(ctx, image::Read(image::kStringPoolClearEntry), pool);
    rex::Call(ctx, image::Read(image::kLoadStringsFileEntry), pool, script_state);
  }
  ReadPackages(ctx, side);
  // The live catalogue's lists change only here. SwapIn also frees `side`, so it must not be used
  // afterwards.
  SwapIn(ctx, catalogue, side);
}

uint32_t RescanContentThread(rex::PPCContext& ctx, uint32_t /*argument*/) {
  ScanContentPackages(ctx, image::Read(image::kSongCatalogue));
  return 1;
}

// Opens the package named by the pack's stored record under its contentRoot. A pack without a
// record has nothing to open: it succeeds with its mounted flag untouched.
bool MountPackContent(rex::PPCContext& ctx, uint32_t pack) {
  rex::Memory& m = *ctx.memory;
  const CataloguePack* p = m.View<CataloguePack>(pack);
  uint32_t record = p->contentRecord;
  uint32_t root = console::StringText(m, pack + offsetof(CataloguePack, contentRoot));
  GuestText kind(ctx, image::Read(m, p->rootKind == 2 ? image::kRootKind2Word : image::kRootKindOtherWord));
  ContentRecordNames names(ctx, record);
  DebugPrint(ctx, image::kDbgMountPack, kind.address(), root, names.display_name(), names.file_name());
  if (record == 0) return true;
  if (console::SysContentCreate(ctx, kContentUserIndex, root, record, kContentOpenExisting, 0, 0, 0) !=
      console::kErrorSuccess) {
    // With the flag cleared, a later CloseContentPackage returns at once and does not close a root
    // that was never opened.
    m.View<CataloguePack>(pack)->mounted = 0;
    DebugPrint(ctx, image::kDbgMountFailed, root);
    return false;
  }
  m.View<CataloguePack>(pack)->mounted = 1;
  return true;
}

// A pack that is not from content or not mounted needs no work and counts as success. The flag is
// cleared only after the system has closed the root, so after a failure a later call tries again.
bool CloseContentPackage(rex::PPCContext& ctx, uint32_t pack) {
  rex::Memory& m = *ctx.memory;
  const CataloguePack* p = m.View<CataloguePack>(pack);
  if (!p->isDlc || !p->mounted) return true;
  uint32_t root = console::StringText(m, pack + offsetof(CataloguePack, contentRoot));
  if (console::SysContentClose(ctx, root, 0) != console::kErrorSuccess) {
    ContentRecordNames names(ctx, p->contentRecord);
    DebugPrint(ctx, image::kDbgCloseFailed, console::StringText(m, pack + offsetof(CataloguePack, rootPath)),
               names.display_name(), names.file_name());
    return false;
  }
  m.View<CataloguePack>(pack)->mounted = 0;
  return true;
}

void RegisterContentScanFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kRescanContentThreadEntry), &rex::Thunk<&RescanContentThread>);
}

}  // namespace zt::guest::core

#pragma once
// The installed content packages: one enumeration of them, each opened in
// turn under the scan root and its catalogue read into the song catalogue;
// every pack read keeps a copy of its package's record and a root name and
// path of its own, under which its package is opened when one of its songs
// is played.
//
// A scan builds the new set of content packs in a catalogue of its own
// (beside the game's own pack) and swaps it in at the end under the string
// pool's lock and the catalogue lock, so the main thread never sees the
// catalogue half changed and never reads a record the scan frees.
#include <cstdint>

#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/stack.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::core {

// Constants of the content calls.
inline constexpr uint32_t kContentUserIndex = 254;
inline constexpr uint32_t kContentTypePacks = 2;
inline constexpr uint32_t kContentAnyDevice = 0;
inline constexpr uint32_t kContentRecordsPerCall = 15;
inline constexpr uint32_t kContentOpenExisting = 3;
// Root names and paths are kept in 16-byte buffers.
inline constexpr uint32_t kPackRootBufferSize = 16;

// True when the file at the zero-terminated `path` opens and reads to its
// end; a file that does not is no fatal error here (the player's content
// packs are checked so before they are read).
bool GameFileReadable(rex::PPCContext& ctx, uint32_t path);

// The display name (UTF-16) and file name texts of a pack's content record
// for a debug message; both empty when the pack has no record.
class ContentRecordNames {
 public:
  ContentRecordNames(rex::PPCContext& ctx, uint32_t record);
  uint32_t display_name() const { return display_name_; }
  uint32_t file_name() const { return file_name_; }

 private:
  rex::StackScope empty_;
  uint32_t display_name_;
  uint32_t file_name_;
};

void ScanContentPackages(rex::PPCContext& ctx, uint32_t catalogue);
// The job entry: ScanContentPackages on the song catalogue; gives 1.
uint32_t RescanContentThread(rex::PPCContext& ctx, uint32_t argument);
// Opens the pack's package under its contentRoot: true when it is open or
// the pack has no content record.
bool MountPackContent(rex::PPCContext& ctx, uint32_t pack);
// Closes the pack's package when it is open: true unless the close failed.
bool CloseContentPackage(rex::PPCContext& ctx, uint32_t pack);

void RegisterContentScanFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::core

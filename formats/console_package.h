#pragma once
// Reader of console packages ("CON ", "LIVE", "PIRS"): the header fields that
// identify a package, its file table, and single files gathered block by
// block. The package stays on disk: the reader reads the header, the table
// and the blocks of the entry asked for, never the whole file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace zt::formats {

// One file or folder of a package.
struct PackageDirEntry {
  std::string path;  // full path inside the package, folders joined with "/"
  bool folder = false;
  bool contiguous = false;  // the blocks are consecutive block numbers
  uint32_t blocks_allocated = 0;
  uint32_t start_block = 0;
  uint32_t size = 0;
  uint16_t parent_index = 0xFFFF;  // 0xFFFF: the package root
};

// One opened package. Movable, not copyable.
struct PackageReader {
  std::string magic;
  uint32_t content_type = 0;
  uint32_t title_id = 0;
  std::string display_name;            // UTF-8
  std::vector<PackageDirEntry> files;  // file-table order; empty until listed
  std::filesystem::path path;
  // The package file, opened for reading the table and the entries, and its
  // size when it was opened (every offset read from the package is checked
  // against it).
  std::ifstream file;
  uint64_t file_size = 0;
  uint32_t header_size = 0;
  uint32_t data_start = 0;
  uint32_t table_start_block = 0;
  uint16_t table_block_count = 0;
  uint32_t table_shift = 0;  // 0 or 1
};

inline constexpr uint32_t kPackageContentGame = 0xD0000;  // an arcade title
inline constexpr uint32_t kPackageContentDlc = 2;         // downloadable content

// True for the three package magics.
bool IsPackageMagic(std::string_view first_four_bytes);

// True when a package entry name (one path part) can only ever name a file
// inside its folder, and the same file on every system: not empty, "." or
// "..", no separators, control characters or any of : < > " | ? *, no
// trailing dot or blank, valid UTF-8, not a Windows device name. The file
// list refuses every other name; whoever writes entries to disk checks again
// with it.
bool IsValidEntryName(std::string_view name);

// The host path of a package entry ("a/b/c", UTF-8) under `folder`; empty
// when a part is not a valid entry name or the result would not lie inside
// the folder. Every writer of package entries to disk goes through it.
std::filesystem::path PackageEntryPath(const std::filesystem::path& folder, std::string_view entry_path);

// Resets the reader for the file and reads its header (from the first 4096
// bytes; at least 1280 are needed). The file list stays empty.
bool OpenConsolePackage(PackageReader& reader, const std::filesystem::path& path, std::string* error);

// Opens the package file for reading blocks (when it is not open yet) and
// reads the file list.
bool LoadPackageFileList(PackageReader& reader, std::string* error);

// Parses the file table of an opened package into the file list. False when
// the list cannot be read, is damaged or is empty.
bool ReadPackageFileList(PackageReader& reader, std::string* error);

// The first entry whose path equals the given one, ASCII letters compared
// without regard to case; null when there is none.
const PackageDirEntry* FindPackageEntry(const PackageReader& reader, std::string_view path);

// Fills out with exactly the entry's bytes (none for a folder).
bool ReadPackageEntry(PackageReader& reader, const PackageDirEntry& entry, std::vector<uint8_t>& out,
                      std::string* error);

// Follows the blocks of every file of the listed package without reading
// their data, as ReadPackageEntry would: false, with ReadPackageEntry's
// phrase, at the first entry that cannot be read whole, or when the entries
// together claim more bytes than the package holds.
bool CheckPackageEntries(PackageReader& reader, std::string* error);

// File offsets of data block n and of its 24-byte hash entry.
uint64_t PackageBlockOffset(const PackageReader& reader, uint32_t block);
uint64_t PackageHashEntryOffset(const PackageReader& reader, uint32_t block);

// The next block of block n's chain, from its hash entry; false when the
// entry lies beyond the end of the package or cannot be read.
bool PackageNextBlock(PackageReader& reader, uint32_t block, uint32_t& next);

}  // namespace zt::formats

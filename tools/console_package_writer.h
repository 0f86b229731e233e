#pragma once
// Writes synthetic console packages for tests: the header fields the reader
// takes, a file table in chained blocks, file data in contiguous or chained
// blocks with their hash-entry links, in either table-shift form. The block
// layout is modelled slot by slot (hash tables before each group of blocks),
// apart from the reader's closed formulas, so that each checks the other.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zt::tools {

struct PackageHeaderSpec {
  std::string magic = "CON ";
  // 0x971A with flags bit 0 clear: data start 0xA000, table shift 1.
  // 0xAFFF: data start 0xB000, table shift 0 (as is any header with bit 0 set).
  uint32_t header_size = 0x971A;
  uint8_t separation_flags = 0;
  uint32_t content_type = 0xD0000;
  uint32_t title_id = 0;
  std::string display_name = {};  // UTF-8; written as UTF-16BE, at most 64 code units
};

// One 64-byte file-table entry as stored.
struct PackageTableEntry {
  std::string name = {};  // raw bytes, at most 40 are stored
  int name_length = -1;   // -1: the name's size
  bool folder = false;
  bool contiguous = false;
  uint32_t blocks_allocated = 0;
  uint32_t start_block = 0;
  uint32_t size = 0;
  uint16_t parent = 0xFFFF;
};

enum class BlockLayout {
  kContiguous,  // consecutive block numbers, flagged as such
  kChained,     // blocks taken in falling order and linked through hash entries
};

class ConsolePackageWriter {
 public:
  explicit ConsolePackageWriter(PackageHeaderSpec header = {});

  uint32_t data_start() const { return data_start_; }
  uint32_t table_shift() const { return shift_; }

  // Adds a folder, and any missing parent folders; returns its entry index.
  uint16_t AddFolder(std::string_view path);
  // Adds a file with its data (parents are added as folders). With a first
  // block the data starts there; otherwise at the next free block.
  uint16_t AddFile(std::string_view path, std::span<const uint8_t> data, BlockLayout layout = BlockLayout::kContiguous,
                   std::optional<uint32_t> first_block = {});
  uint16_t AddFile(std::string_view path, std::string_view text, BlockLayout layout = BlockLayout::kContiguous,
                   std::optional<uint32_t> first_block = {});
  // Adds a table entry exactly as given, with no data.
  uint16_t AddEntry(PackageTableEntry entry);

  // Where the file table goes (allocated when the package is written).
  void SetTableLayout(BlockLayout layout, std::optional<uint32_t> first_block = {});

  // File offsets of a data block and of its hash entry in this layout.
  uint64_t BlockOffset(uint32_t block);
  uint64_t HashEntryOffset(uint32_t block);
  // File offset of a table entry; valid after Write.
  uint64_t TableEntryOffset(uint16_t index) const;

  bool Write(const std::filesystem::path& path, std::string* error = nullptr);

 private:
  uint32_t Allocate(uint32_t count, BlockLayout layout, std::optional<uint32_t> first_block,
                    std::vector<uint32_t>& blocks);
  void PutBlocks(const std::vector<uint32_t>& blocks, std::span<const uint8_t> data);
  uint8_t* Page(uint64_t offset);
  void ExtendLayout(uint32_t block);

  PackageHeaderSpec header_;
  uint32_t data_start_ = 0;
  uint32_t shift_ = 0;
  std::vector<PackageTableEntry> entries_;
  std::vector<std::string> paths_;  // full path of each entry
  std::map<uint32_t, bool> used_;   // allocated block numbers
  uint32_t next_free_ = 0;
  BlockLayout table_layout_ = BlockLayout::kChained;
  std::optional<uint32_t> table_first_;
  std::vector<uint32_t> table_blocks_;
  std::map<uint64_t, std::vector<uint8_t>> pages_;  // 4096-byte pages by offset
  std::vector<uint64_t> block_slot_;                // slot of each block so far
  std::vector<uint64_t> table_slot_;                // slot of each group's hash table
};

// Overwrites bytes of a file in place (damaging fixtures).
bool PatchFileBytes(const std::filesystem::path& path, uint64_t offset, std::span<const uint8_t> bytes);

}  // namespace zt::tools

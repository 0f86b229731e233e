/*
 * Builds a package as a sparse set of 4096-byte pages in memory and writes them to disk in one go.
 * Adding a file takes block numbers, copies the data into their pages and links the blocks through
 * their hash entries; the table entry is only remembered. Write then gives the file table its own
 * blocks, fills in the header page and saves the pages. ExtendLayout is the one place that turns
 * block numbers into positions, and the offset methods rely on the slots it records.
 */
#include "tools/console_package_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace zt::tools {
namespace {

constexpr uint64_t kBlock = 4096;
constexpr uint32_t kEndOfChain = 0xFFFFFF;

void PutBe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void PutBe24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
  PutBe16(p, v >> 16);
  PutBe16(p + 2, v);
}
void PutLe24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}

// UTF-8 (assumed well formed) to UTF-16 code units.
std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits:
    // 0xE2 has two, so the mask is 0x0F and the payload 2.
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = cp << 6 | (text[i + k] & 0x3F);
    i += extra + 1;
    // Code points past 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D
    // and 0xDE00.
    if (cp >= 0x10000) {
      out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

}  // namespace

ConsolePackageWriter::ConsolePackageWriter(PackageHeaderSpec header) : header_(std::move(header)) {
  data_start_ = (header_.header_size + 0xFFFu) & ~0xFFFu;
  shift_ = ((header_.separation_flags & 1) == 0 && data_start_ != 0xB000) ? 1 : 0;
}

// Extends the slot lists up to the given block and leaves known slots alone, so it may be called
// with blocks in any order.
void ConsolePackageWriter::ExtendLayout(uint32_t block) {
  // Every group of 170 blocks has a hash table before it; a second-level
  // table comes after the first group and before each further 28900 blocks,
  // and the one top-level table before block 28900. With shift 1 each table
  // takes two slots.
  const uint64_t width = uint64_t(1) << shift_;
  // Resuming right after the last block is enough, since tables are inserted only in front of a
  // block that starts a group. With shift 0, block 169 has slot 170; then the second-level table
  // takes 171, the group's own table 172, and block 170 gets slot 173.
  uint64_t slot = block_slot_.empty() ? 0 : block_slot_.back() + 1;
  for (uint64_t n = block_slot_.size(); n <= block; ++n) {
    if (n % 170 == 0) {
      if (n == 28900) slot += width;
      if (n == 170 || (n > 0 && n % 28900 == 0)) slot += width;
      table_slot_.push_back(slot);
      slot += width;
    }
    block_slot_.push_back(slot++);
  }
}

uint64_t ConsolePackageWriter::BlockOffset(uint32_t block) {
  ExtendLayout(block);
  return data_start_ + block_slot_[block] * kBlock;
}

// An entry is 24 bytes, so the 170 of a group take 4080 bytes and stay within one page. Block 171
// is entry 1 of the second group's table.
uint64_t ConsolePackageWriter::HashEntryOffset(uint32_t block) {
  ExtendLayout(block);
  return data_start_ + table_slot_[block / 170] * kBlock + (block % 170) * 24;
}

// Reads the blocks that Write gave the table; before that the list is empty and at() throws. A
// block holds 64 entries: index 70 is byte 4480, which is 384 bytes into the second table block.
uint64_t ConsolePackageWriter::TableEntryOffset(uint16_t index) const {
  const uint64_t byte = uint64_t(index) * 64;
  const uint32_t block = table_blocks_.at(byte / kBlock);
  return data_start_ + block_slot_.at(block) * kBlock + byte % kBlock;
}

// Creates the page, zero-filled, on first use. The pointer is good only up to the end of that
// page, so a caller must not write across a 4096-byte boundary.
uint8_t* ConsolePackageWriter::Page(uint64_t offset) {
  std::vector<uint8_t>& page = pages_[offset / kBlock * kBlock];
  page.resize(kBlock);
  return page.data() + offset % kBlock;
}

uint32_t ConsolePackageWriter::Allocate(uint32_t count, BlockLayout layout, std::optional<uint32_t> first_block,
                                        std::vector<uint32_t>& blocks) {
  const uint32_t start = first_block.value_or(next_free_);
  blocks.clear();
  for (uint32_t i = 0; i < count; ++i) blocks.push_back(start + i);
  // The lowest number is still the start: three chained blocks from 5 become 7, 6, 5, and 7 is
  // returned as the first block of the chain.
  if (layout == BlockLayout::kChained) std::reverse(blocks.begin(), blocks.end());
  // The maximum keeps the free mark from moving back when an explicit start lies below it.
  next_free_ = std::max(next_free_, start + count);
  return blocks.empty() ? 0 : blocks.front();
}

// Copies the data in the order of the list, not of the block numbers, so a chained file reads
// correctly only by following its links. The rest of a partly filled last block stays zero.
void ConsolePackageWriter::PutBlocks(const std::vector<uint32_t>& blocks, std::span<const uint8_t> data) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t at = i * kBlock;
    if (at < data.size())
      std::memcpy(Page(BlockOffset(blocks[i])), data.data() + at, std::min<size_t>(kBlock, data.size() - at));
    else
      Page(BlockOffset(blocks[i]));
    // The link is the last three bytes of the 24-byte hash entry. Contiguous blocks get it as
    // well.
    PutBe24(Page(HashEntryOffset(blocks[i]) + 21), i + 1 < blocks.size() ? blocks[i + 1] : kEndOfChain);
  }
}

// Keeps entries_ and paths_ the same length, because an entry's index serves both. The path starts
// empty; AddFolder and AddFile set it right after the call.
uint16_t ConsolePackageWriter::AddEntry(PackageTableEntry entry) {
  entries_.push_back(std::move(entry));
  paths_.emplace_back();
  return uint16_t(entries_.size() - 1);
}

uint16_t ConsolePackageWriter::AddFolder(std::string_view path) {
  uint16_t parent = 0xFFFF;
  size_t begin = 0;
  // Walks the path one prefix at a time: "a/b" looks up "a", then "a/b", and adds those not found,
  // each with the one before as its parent.
  while (begin <= path.size()) {
    const size_t end = std::min(path.find('/', begin), path.size());
    const std::string prefix(path.substr(0, end));
    const auto found = std::find(paths_.begin(), paths_.end(), prefix);
    if (found != paths_.end()) {
      parent = uint16_t(found - paths_.begin());
    } else {
      PackageTableEntry entry;
      entry.name = std::string(path.substr(begin, end - begin));
      entry.folder = true;
      entry.parent = parent;
      parent = AddEntry(std::move(entry));
      paths_.back() = prefix;
    }
    begin = end + 1;
  }
  return parent;
}

uint16_t ConsolePackageWriter::AddFile(std::string_view path, std::span<const uint8_t> data, BlockLayout layout,
                                       std::optional<uint32_t> first_block) {
  const size_t slash = path.rfind('/');
  PackageTableEntry entry;
  entry.parent = slash == std::string_view::npos ? 0xFFFF : AddFolder(path.substr(0, slash));
  entry.name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  entry.contiguous = layout == BlockLayout::kContiguous;
  entry.size = uint32_t(data.size());
  // Rounds up to whole blocks: 4097 bytes take two. Empty data takes none, and its start block is
  // stored as 0.
  entry.blocks_allocated = uint32_t((data.size() + kBlock - 1) / kBlock);
  std::vector<uint32_t> blocks;
  entry.start_block = Allocate(entry.blocks_allocated, layout, first_block, blocks);
  PutBlocks(blocks, data);
  const uint16_t index = AddEntry(std::move(entry));
  paths_.back() = std::string(path);
  return index;
}

uint16_t ConsolePackageWriter::AddFile(std::string_view path, std::string_view text, BlockLayout layout,
                                       std::optional<uint32_t> first_block) {
  return AddFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), layout, first_block);
}

void ConsolePackageWriter::SetTableLayout(BlockLayout layout, std::optional<uint32_t> first_block) {
  table_layout_ = layout;
  table_first_ = first_block;
}

bool ConsolePackageWriter::Write(const std::filesystem::path& path, std::string* error) {
  // The table has at least one block even without entries, so table_blocks_.front() below is
  // valid.
  std::vector<uint8_t> table(std::max<size_t>(1, (entries_.size() * 64 + kBlock - 1) / kBlock) * kBlock);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const PackageTableEntry& e = entries_[i];
    uint8_t* p = table.data() + i * 64;
    std::memcpy(p, e.name.data(), std::min<size_t>(40, e.name.size()));
    const int length = e.name_length >= 0 ? e.name_length : int(e.name.size());
    // The low six bits hold the name length and the top two the flags: a folder with a four-letter
    // name gives 0x84, a contiguous file with one 0x44.
    p[0x28] = uint8_t((length & 0x3F) | (e.contiguous ? 0x40 : 0) | (e.folder ? 0x80 : 0));
    PutLe24(p + 0x29, e.blocks_allocated);
    PutLe24(p + 0x2F, e.start_block);
    PutBe16(p + 0x32, e.parent);
    PutBe32(p + 0x34, e.size);
  }
  Allocate(uint32_t(table.size() / kBlock), table_layout_, table_first_, table_blocks_);
  PutBlocks(table_blocks_, table);

  uint8_t* h = Page(0);
  std::memcpy(h, header_.magic.data(), std::min<size_t>(4, header_.magic.size()));
  PutBe32(h + 0x340, header_.header_size);
  PutBe32(h + 0x344, header_.content_type);
  PutBe32(h + 0x360, header_.title_id);
  h[0x37B] = header_.separation_flags;
  h[0x37C] = uint8_t(table_blocks_.size());
  h[0x37D] = uint8_t(table_blocks_.size() >> 8);
  PutLe24(h + 0x37E, table_blocks_.front());
  const std::u16string name = ToUtf16(header_.display_name);
  for (size_t i = 0; i < name.size() && i < 64; ++i) PutBe16(h + 0x411 + 2 * i, name[i]);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& [offset, page] : pages_) {
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
  }
  // Closing flushes the stream, so the single check after it also catches a late write error, as
  // well as a failed open or seek.
  out.close();
  if (!out) {
    if (error) *error = "could not write " + path.filename().string();
    return false;
  }
  return true;
}

bool PatchFileBytes(const std::filesystem::path& path, uint64_t offset, std::span<const uint8_t> bytes) {
  // Opening for both reading and writing keeps the other bytes of the file, and fails if the file
  // does not exist.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bool(file);
}

}  // namespace zt::tools

/*
 * Reads a block-structured package: first its header, then its table of entries, then the bytes of
 * one entry at a time. OpenConsolePackage has to run first, because block offsets are computed
 * from the data_start and table_shift it derives. The stream for the blocks is opened on demand by
 * EnsureOpen, which also records the file_size that ReadAt checks offsets against.
 * PackageBlockOffset turns a block number into a file position, and NextBlock follows a chain
 * through the entries that PackageHashEntryOffset locates. The file list and scattered entries are
 * both gathered along such chains.
 */
#include "formats/console_package.h"

#include <algorithm>
#include <array>

#include "formats/file_range.h"
#include "formats/utf8.h"

namespace zt::formats {
namespace {

constexpr uint64_t kBlockSize = 4096;
constexpr size_t kHeaderRead = 4096;
constexpr size_t kHeaderMinimum = 0x500;
constexpr size_t kEntrySize = 64;
constexpr size_t kNameField = 40;
// Caps the table at 1024 * 4096 bytes, 4 MiB, so a header value cannot make ReadPackageFileList
// reserve more.
constexpr uint16_t kMaxTableBlocks = 1024;
// An entry may have up to 33 ancestors; the limit also ends a walk through parents that lead back
// to each other.
constexpr int kMaxParentSteps = 33;

const char kListUnreadable[] = "its file list could not be read";
const char kListDamaged[] = "its file list is damaged";

// The format mixes byte orders, so both kinds of reader are needed. Bytes are widened to uint32_t
// before the shift by 24, which could overflow a plain int.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint32_t Le24(const uint8_t* p) { return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[1] << 8 | p[0]); }

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Outcome of reading bytes at an offset of the package file.
enum class Fetch { kOk, kBeyondEnd, kIoError };

// Keeps "beyond the end" apart from an I/O error, so that callers can tell a damaged package from
// a failed read. Since file_size is 0 until EnsureOpen has succeeded, a non-empty read before that
// gives kBeyondEnd.
Fetch ReadAt(PackageReader& reader, uint64_t offset, void* out, uint64_t count) {
  // Comparing with the remaining bytes avoids offset + count, which could wrap.
  if (offset > reader.file_size || count > reader.file_size - offset) return Fetch::kBeyondEnd;
  if (count == 0) return Fetch::kOk;
  // An earlier failed read leaves error bits set, and they would make this seek and read fail too.
  reader.file.clear();
  reader.file.seekg(static_cast<std::streamoff>(offset));
  reader.file.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
  if (!reader.file || static_cast<uint64_t>(reader.file.gcount()) != count) return Fetch::kIoError;
  return Fetch::kOk;
}

std::string CouldNotRead(const PackageReader& reader) { return "could not read " + FileNameUtf8(reader.path); }

bool EnsureOpen(PackageReader& reader, std::string* error) {
  if (reader.file.is_open()) return true;
  reader.file.clear();
  reader.file.open(reader.path, std::ios::binary);
  if (!reader.file.is_open()) {
    SetError(error, "could not open " + FileNameUtf8(reader.path));
    return false;
  }
  reader.file.seekg(0, std::ios::end);
  const std::streamoff size = reader.file.tellg();
  if (size < 0 || !reader.file) {
    reader.file.close();
    SetError(error, CouldNotRead(reader));
    return false;
  }
  reader.file_size = static_cast<uint64_t>(size);
  return true;
}

// The block argument is a copy, so callers may pass one variable as both block and next. On
// failure next keeps its old value.
Fetch NextBlock(PackageReader& reader, uint32_t block, uint32_t& next) {
  // Bytes 21 to 23 end the 24-byte entry, so the entry lies wholly inside
  // the package exactly when they do.
  uint8_t link[3];
  const Fetch got = ReadAt(reader, PackageHashEntryOffset(reader, block) + 21, link, 3);
  if (got == Fetch::kOk) next = Be24(link);
  return got;
}

// UTF-16BE display name, at most 64 code units, to UTF-8 without trailing
// spaces.
std::string DecodeDisplayName(const uint8_t* p, size_t bytes) {
  std::string out;
  const size_t units = bytes / 2;
  for (size_t i = 0; i < units; ++i) {
    const char32_t u = Be16(p + 2 * i);
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = Be16(p + 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Example: the pair D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = U+1F600.
        AppendUtf8(out, (u - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000);
        ++i;
        continue;
      }
    }
    AppendUtf8(out, u);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Windows device names, which open the device whatever folder they lie in.
bool IsDeviceName(std::string_view name) {
  // Only the part before the first dot counts: "nul.tar.gz" matches, and so does "CON .txt" once
  // its blank is trimmed.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (EqualsAsciiNoCase(stem, device)) return true;
  for (const char* prefix : {"COM", "LPT"}) {
    if (stem.size() < 4 || !EqualsAsciiNoCase(stem.substr(0, 3), prefix)) continue;
    const std::string_view rest = stem.substr(3);
    // Exactly one digit from 1 to 9 is reserved, so "COM1" matches while "COM0" and "COM10" stay
    // ordinary names.
    if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '9') return true;
    if (rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3") return true;  // superscript 1, 2, 3
  }
  return false;
}

}  // namespace

bool IsValidEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_not_of(". ") == std::string_view::npos) return false;  // Windows trims it to "." or ".."
  if (!IsValidUtf8(name)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters
    // without this cast.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    // C1 control characters, U+0080 to U+009F.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0) return false;
  }
  return !IsDeviceName(name);
}

bool IsPackageMagic(std::string_view magic) { return magic == "CON " || magic == "LIVE" || magic == "PIRS"; }

std::filesystem::path PackageEntryPath(const std::filesystem::path& folder, std::string_view entry_path) {
  namespace fs = std::filesystem;
  fs::path out = folder;
  while (true) {
    const size_t cut = entry_path.find('/');
    const std::string_view part = entry_path.substr(0, cut);
    // Empty parts are refused as well, so "/a", "a//b" and "a/" all give an empty path.
    if (!IsValidEntryName(part)) return {};
    out /= fs::path(std::u8string(part.begin(), part.end()));  // entry names are UTF-8
    if (cut == std::string_view::npos) break;
    entry_path.remove_prefix(cut + 1);
  }
  // Each part is a plain name, so this holds; checked again on the final form.
  const fs::path relative = out.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return {};
  return out;
}

bool OpenConsolePackage(PackageReader& reader, const std::filesystem::path& path, std::string* error) {
  // Closes any stream the reader still held and drops its old list, which invalidates entry
  // pointers obtained from FindPackageEntry.
  reader = PackageReader{};
  reader.path = path;
  std::vector<uint8_t> header;
  if (!ReadFileRange(path, header, error, kHeaderRead)) return false;
  // The furthest field read below ends at 0x411 + 128 = 0x491, inside these 0x500 bytes, so the
  // fixed offsets need no checks of their own.
  if (header.size() < kHeaderMinimum) {
    SetError(error, "too small to be a package");
    return false;
  }
  reader.magic.assign(header.begin(), header.begin() + 4);
  if (!IsPackageMagic(reader.magic)) {
    SetError(error, "not a console package");
    return false;
  }
  const uint8_t* h = header.data();
  reader.header_size = Be32(h + 0x340);
  reader.content_type = Be32(h + 0x344);
  reader.title_id = Be32(h + 0x360);
  reader.display_name = DecodeDisplayName(h + 0x411, 128);
  // Rounds up to a whole 4096-byte block: 0xAD0E becomes 0xB000, and 0xA000 stays as it is.
  reader.data_start = (reader.header_size + 0xFFFu) & ~0xFFFu;
  reader.table_block_count = Le16(h + 0x37C);
  reader.table_start_block = Le24(h + 0x37E);
  // With shift 1 every hash table takes two slots instead of one, which moves all data blocks
  // behind them.
  reader.table_shift = ((h[0x37B] & 1) == 0 && reader.data_start != 0xB000) ? 1 : 0;
  return true;
}

// Data blocks share the file with hash tables, so k counts the tables lying before block n, and
// the shift doubles them where needed. Block 0 has one table ahead of it and sits in slot 1, or
// slot 2 with shift 1.
uint64_t PackageBlockOffset(const PackageReader& reader, uint32_t block) {
  const uint64_t n = block;
  uint64_t k = (n + 170) / 170;
  // From block 170 on, a higher table per 28900 blocks (170 * 170) comes on top, and from 28900
  // one more above those. Block 170 with shift 0 has k = 2 + 1 = 3 and lies in slot 173.
  if (n >= 170) k += (n + 28900) / 28900 + (n >= 28900 ? 1 : 0);
  const uint64_t slot = n + (k << reader.table_shift);
  return reader.data_start + slot * kBlockSize;
}

// Must agree with PackageBlockOffset: the table for a group of 170 blocks lies directly before the
// group's first data block. For block 170 with shift 0 the slot is 171 + 1 = 172, one before its
// data in slot 173. The 170 entries of 24 bytes take 4080 bytes, so they fit in one block.
uint64_t PackageHashEntryOffset(const PackageReader& reader, uint32_t block) {
  const uint64_t n = block;
  uint64_t slot = (n / 170) * (reader.table_shift ? 172 : 171);
  if (n >= 170) slot += (n / 28900 + 1) << reader.table_shift;
  if (n >= 28900) slot += uint64_t(1) << reader.table_shift;
  return reader.data_start + slot * kBlockSize + (n % 170) * 24;
}

bool PackageNextBlock(PackageReader& reader, uint32_t block, uint32_t& next) {
  if (!EnsureOpen(reader, nullptr)) return false;
  return NextBlock(reader, block, next) == Fetch::kOk;
}

bool LoadPackageFileList(PackageReader& reader, std::string* error) {
  return EnsureOpen(reader, error) && ReadPackageFileList(reader, error);
}

bool ReadPackageFileList(PackageReader& reader, std::string* error) {
  reader.files.clear();
  const uint16_t count = reader.table_block_count;
  if (count == 0 || count > kMaxTableBlocks) {
    SetError(error, kListUnreadable);
    return false;
  }
  if (!EnsureOpen(reader, error)) return false;
  // Needs the size set by EnsureOpen. Testing it before the allocation keeps a tiny file from
  // claiming a large table.
  if (count * kBlockSize > reader.file_size) {
    SetError(error, kListUnreadable);
    return false;
  }

  // The table is followed as a chain of blocks, whatever its layout.
  std::vector<uint8_t> table(count * kBlockSize);
  uint32_t block = reader.table_start_block;
  // The fixed number of rounds ends the walk even if the chain loops back on itself.
  for (uint16_t i = 0; i < count; ++i) {
    Fetch got = ReadAt(reader, PackageBlockOffset(reader, block), table.data() + i * kBlockSize, kBlockSize);
    // The last block's link is not followed, so its hash entry need not be readable.
    if (got == Fetch::kOk && i + 1 < count) got = NextBlock(reader, block, block);
    if (got != Fetch::kOk) {
      SetError(error, got == Fetch::kBeyondEnd ? std::string(kListUnreadable) : CouldNotRead(reader));
      return false;
    }
  }

  std::vector<std::string> names;
  auto damaged = [&] {
    reader.files.clear();
    SetError(error, kListDamaged);
    return false;
  };
  // A zero first byte ends the list, even in the middle of a block.
  for (size_t pos = 0; pos + kEntrySize <= table.size() && table[pos] != 0; pos += kEntrySize) {
    const uint8_t* e = table.data() + pos;
    // This byte packs the name length with two flags: 0x85 means a folder with a 5-byte name.
    const size_t length = e[0x28] & 0x3F;
    // A name longer than its 40-byte field would take in the entry's numbers.
    if (length > kNameField) return damaged();
    std::string name(reinterpret_cast<const char*>(e), length);
    if (!IsValidEntryName(name)) return damaged();
    PackageDirEntry entry;
    entry.folder = (e[0x28] & 0x80) != 0;
    entry.contiguous = (e[0x28] & 0x40) != 0;
    entry.blocks_allocated = Le24(e + 0x29);
    entry.start_block = Le24(e + 0x2F);
    entry.parent_index = Be16(e + 0x32);
    entry.size = Be32(e + 0x34);
    reader.files.push_back(std::move(entry));
    names.push_back(std::move(name));
  }

  // Paths are built in a second pass because a parent may stand later in the table than its child.
  // The bare names are kept separately, since the path fields are being filled in meanwhile.
  for (size_t i = 0; i < reader.files.size(); ++i) {
    std::string path = names[i];
    uint16_t parent = reader.files[i].parent_index;
    for (int steps = 0; parent != 0xFFFF; ++steps) {
      if (parent >= reader.files.size() || steps == kMaxParentSteps) return damaged();
      path = names[parent] + "/" + path;
      parent = reader.files[parent].parent_index;
    }
    reader.files[i].path = std::move(path);
  }

  if (reader.files.empty()) {
    SetError(error, "it holds no files");
    return false;
  }
  return true;
}

// The pointer leads into reader.files and is valid only until the list is read again or the reader
// is reset.
const PackageDirEntry* FindPackageEntry(const PackageReader& reader, std::string_view path) {
  for (const PackageDirEntry& entry : reader.files)
    if (EqualsAsciiNoCase(entry.path, path)) return &entry;
  return nullptr;
}

// Walks the entry's blocks by number or by chain, merges neighbouring pieces into runs and reads
// each run with one call. Every failure leaves out empty, so no partial data reaches the caller.
bool ReadPackageEntry(PackageReader& reader, const PackageDirEntry& entry, std::vector<uint8_t>& out,
                      std::string* error) {
  out.clear();
  if (entry.folder) return true;
  const std::string damaged = entry.path + " is damaged in the package";
  // A size of 5000 needs two blocks; with one allocated, the entry is refused.
  if (uint64_t(entry.blocks_allocated) * kBlockSize < entry.size) {
    SetError(error, damaged);
    return false;
  }
  if (!EnsureOpen(reader, error)) return false;
  // The size is the package's word; it is held to the package's own size
  // before anything is reserved for it.
  if (entry.size > reader.file_size) {
    SetError(error, entry.path + " is cut short in the package");
    return false;
  }
  try {
    out.resize(entry.size);
  } catch (...) {
    SetError(error, CouldNotRead(reader));
    return false;
  }

  // Pieces in adjacent slots are read together.
  uint64_t run_offset = 0, run_length = 0, run_target = 0;
  // Writes the pending run at its place in out and empties it. A run length of 0 tells the loop to
  // start a new run.
  auto flush = [&] {
    const Fetch got = ReadAt(reader, run_offset, out.data() + run_target, run_length);
    run_target += run_length;
    run_length = 0;
    return got == Fetch::kOk;
  };

  uint64_t gathered = 0;
  uint32_t block = entry.start_block;
  for (uint32_t round = 0; round < entry.blocks_allocated && gathered < entry.size; ++round) {
    const uint64_t n = std::min<uint64_t>(kBlockSize, entry.size - gathered);
    const uint64_t offset = PackageBlockOffset(reader, block);
    // Only the n bytes needed must exist, so the package may end partway through an entry's last
    // block.
    if (offset > reader.file_size || n > reader.file_size - offset) {
      out.clear();
      SetError(error, entry.path + " is cut short in the package");
      return false;
    }
    // Consecutive block numbers can still break a run: with shift 0, blocks 169 and 170 lie in
    // slots 170 and 173, with hash tables between them.
    if (run_length != 0 && offset != run_offset + run_length && !flush()) {
      out.clear();
      SetError(error, CouldNotRead(reader));
      return false;
    }
    if (run_length == 0) run_offset = offset;
    run_length += n;
    gathered += n;
    if (entry.contiguous) {
      ++block;
    } else if (round + 1 < entry.blocks_allocated) {
      const Fetch got = NextBlock(reader, block, block);
      if (got != Fetch::kOk) {
        out.clear();
        SetError(error, got == Fetch::kBeyondEnd ? damaged : CouldNotRead(reader));
        return false;
      }
    }
  }
  // The loop reads a run only when the next piece does not adjoin it, so the final run is still
  // pending here.
  if (run_length != 0 && !flush()) {
    out.clear();
    SetError(error, CouldNotRead(reader));
    return false;
  }
  if (gathered != entry.size) {
    out.clear();
    SetError(error, damaged);
    return false;
  }
  return true;
}

}  // namespace zt::formats

// The texture library's loads: a file read whole through the virtual file
// system, decoded by the texture-file readers and copied into a texture's
// physical memory in the asked format word.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "console/gfx/gfx.h"
#include "console/gfx/gfx_log.h"
#include "console/gfx/texture_create.h"
#include "console/gfx/texture_files.h"
#include "console/sys/vfs.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

namespace fs = std::filesystem;

// The format word of a load that names none: 8:8:8:8 colour.
constexpr uint32_t kLoadFormat = 0x18280186;
// Files larger than this are refused before they are read.
constexpr uint64_t kMaxTextureFileBytes = uint64_t(256) << 20;
// Either word, like 0, marks an argument the caller left open.
constexpr uint32_t kDefaultWord = 0xFFFFFFFF;
constexpr uint32_t kDefaultNonPow2Word = 0xFFFFFFFE;

// Used for sizes and level counts only. The format is tested against 0 and kDefaultWord alone, so
// 0xFFFFFFFE there goes to the format lookup as an ordinary word.
bool IsDefault(uint32_t v) { return v == 0 || v == kDefaultWord || v == kDefaultNonPow2Word; }

// A flat load makes a 2D texture out of any file, taking the first slice of a cube or volume; the
// other kind refuses a 2D file.
enum class Want { kFlat, kCubeOrVolume };

// Zero in a numeric field means "not asked for", so a caller fills in only what it was given. A
// colour_key of 0 switches keying off.
struct LoadRequest {
  const char* call;
  std::string name;
  Want want = Want::kFlat;
  uint32_t format = 0;
  uint32_t width = 0, height = 0, levels = 0;
  uint32_t colour_key = 0;
};

// Written by Refuse alone and not cleared by a load that succeeds, so it is meaningful only after
// a failed load on the same thread.
thread_local std::string t_last_failure;

// `failure` is the refusal as the caller that stops on it names it; by
// default "is refused: why".
uint32_t Refuse(const LoadRequest& r, uint32_t code, const std::string& why, std::string failure = {}) {
  REX_CORE_WARN("[gfx] {}: {} refused: {}", r.call, r.name, why);
  t_last_failure = failure.empty() ? "is refused: " + why : std::move(failure);
  return code;
}

// The whole file, or nullopt with `code` set.
std::optional<std::vector<uint8_t>> ReadWhole(const LoadRequest& r, uint32_t* code) {
  std::string error;
  std::optional<fs::path> path = platform().vfs().Resolve(r.name, &error);
  if (!path) {
    const std::string why = error.empty() ? "the path is refused" : error;
    *code = Refuse(r, kTexFileNotFound, why, "cannot be opened: " + why);
    return std::nullopt;
  }
  // The error_code overloads keep a file system error from throwing; a folder is refused here as
  // well.
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec)) {
    *code = Refuse(r, kTexFileNotFound, "no such file", "cannot be opened: no such file");
    return std::nullopt;
  }
  uint64_t size = fs::file_size(*path, ec);
  // The limit is tested before the buffer is allocated, so an oversized file costs no memory.
  if (ec || size > kMaxTextureFileBytes) {
    *code = Refuse(r, kTexFailed, ec ? "its size cannot be read" : "the file is too large");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(size);
  std::ifstream in(*path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A file that cannot be opened also ends here, with 0 bytes got, as does one that shrank after
  // its size was taken.
  if (!in || static_cast<uint64_t>(in.gcount()) != size) {
    *code = Refuse(r, kTexFailed, "the file cannot be read whole",
                   fmt::format("is cut short: {} bytes asked at offset 0, {} got", size, in.gcount()));
    return std::nullopt;
  }
  return bytes;
}

// Reads, decodes and checks everything before a texture record is made, so a request refused for
// its file or its arguments takes no console memory. texture_out is written only on success.
uint32_t Load(rex::PPCContext& ctx, const LoadRequest& r, uint32_t texture_out) {
  uint32_t code = kTexFailed;
  std::optional<std::vector<uint8_t>> bytes = ReadWhole(r, &code);
  if (!bytes) return code;
  TextureFileResult decoded = DecodeTextureFile(*bytes, r.name);
  if (!decoded.ok) return Refuse(r, kTexFailed, decoded.error);
  const DecodedTexture& d = decoded.texture;

  const uint32_t format = r.format == 0 || r.format == kDefaultWord ? kLoadFormat : r.format;
  const GfxFormat* f = FindGfxFormat(format);
  if (f == nullptr) return Refuse(r, kTexFailed, fmt::format("unknown format word {:#010x}", format));
  // The decoded texels are copied as they are, four bytes each, so a format with another texel
  // layout cannot receive them.
  if (f->role != GfxFormatRole::kColour || f->layout != GfxTexelLayout::kRgba8) {
    return Refuse(r, kTexFailed, fmt::format("format word {:#010x} does not hold 8:8:8:8 texels", format));
  }
  // Nothing is scaled: a size the caller names must equal the file's.
  if ((!IsDefault(r.width) && r.width != d.width) || (!IsDefault(r.height) && r.height != d.height)) {
    return Refuse(r, kTexFailed,
                  fmt::format("asked for {} x {}, the file is {} x {}", r.width, r.height, d.width, d.height));
  }
  const bool whole = r.want == Want::kCubeOrVolume;
  if (whole && d.dimension == kTexture2D) return Refuse(r, kTexFailed, "not a cube or volume texture");
  // Levels are neither generated nor padded. A file with 4 levels gives 4 when 10 are asked for
  // and 2 when 2 are.
  const uint32_t levels = IsDefault(r.levels) ? d.levels : std::min(r.levels, d.levels);
  const uint8_t kind = whole ? d.dimension : kTexture2D;
  const uint32_t depth = whole ? d.depth : 1;

  const uint32_t texture = CreateTextureRecord(ctx, d.width, d.height, depth, levels, format, kind);
  if (texture == 0) return Refuse(r, kTexFailed, "no room for the texture");
  rex::Memory& m = *ctx.memory;
  const GfxTextureHeader* t = m.View<GfxTextureHeader>(texture);
  // The fetch word carries flag bits beside the address; they must be masked off before it can be
  // written through.
  const uint32_t base = t->fetch.words[kFetchBaseWord] & ~kFetchFlagBits;
  // Taken from the file and not from `kind`, because the offsets below walk the decoded data,
  // which holds all slices even when a flat load keeps one.
  const bool volume = d.dimension == kTextureVolume;
  // Level after level; a flat load takes the first slice of each.
  std::vector<uint8_t> texels;
  texels.reserve(t->size);
  for (uint32_t lv = 0; lv < levels; ++lv) {
    // `at` and `next` bound one level with all its slices. In a 64 x 64 cube level 1 starts after
    // six faces of 16384 bytes, at 98304, and a flat load takes only 32 x 32 x 4 = 4096 bytes from
    // there.
    const uint64_t at = TextureBytes(4, d.width, d.height, d.depth, lv, volume);
    const uint64_t next = TextureBytes(4, d.width, d.height, d.depth, lv + 1, volume);
    // A side stops at 1 when the shift would make it 0: level 2 of an 8 x 2 image is 2 x 1 texels,
    // 8 bytes.
    const uint64_t slice = uint64_t(std::max(1u, d.width >> lv)) * std::max(1u, d.height >> lv) * 4;
    const uint64_t take = whole ? next - at : slice;
    texels.insert(texels.end(), d.texels.begin() + at, d.texels.begin() + at + take);
  }
  // Texels equal to the key in all four channels, alpha included, become transparent black in each
  // copied level. A key of 0xFFFF00FF matches the bytes FF FF 00 FF, but not the same colour with
  // alpha 0.
  if (r.colour_key != 0) {
    for (size_t i = 0; i + 4 <= texels.size(); i += 4) {
      uint32_t argb = uint32_t(texels[i]) << 24 | uint32_t(texels[i + 1]) << 16 | uint32_t(texels[i + 2]) << 8 |
                      texels[i + 3];
      if (argb == r.colour_key) std::memset(&texels[i], 0, 4);
    }
  }
  // The texels already stand in the console's byte order, so they are written as bytes and not as
  // words.
  m.WriteBytes(base, texels.data(), uint32_t(texels.size()));
  if (texture_out != 0) m.Write<uint32_t>(texture_out, texture);
  return kTexOk;
}

}  // namespace

// Returns the calling thread's own text, phrased to follow the file's name, such as "is refused:
// ..." or "cannot be opened: ...".
std::string LastTextureLoadFailure() { return t_last_failure; }

namespace {

// Address 0 gives an empty name instead of a read from address 0, and the read is bounded at 1024.
std::string FileName(rex::PPCContext& ctx, uint32_t file_name) {
  return file_name ? ctx.memory->ReadCString(file_name, 1024) : std::string();
}

}  // namespace

// Leaves every option at its default: the file's own size and level count, in kLoadFormat. A cube
// file loaded this way yields its first face only.
uint32_t TexLoadFromFile(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t texture_out) {
  LoadRequest r{"TexLoadFromFile", FileName(ctx, file_name)};
  LogGfxCall(r.call, {device, file_name, texture_out}, {}, r.name);
  return Load(ctx, r, texture_out);
}

// Keeps all faces or slices of the file, and fails on a plain 2D image.
uint32_t TexLoadFromFileB(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t texture_out) {
  LoadRequest r{"TexLoadFromFileB", FileName(ctx, file_name)};
  r.want = Want::kCubeOrVolume;
  LogGfxCall(r.call, {device, file_name, texture_out}, {}, r.name);
  return Load(ctx, r, texture_out);
}

// Format, sizes, level count and colour key go into the request and steer the load; the other
// arguments appear in the call log only.
uint32_t TexLoadFromFileEx(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t width,
                           uint32_t height, uint32_t mip_levels, uint32_t usage, uint32_t format, uint32_t pool,
                           uint32_t filter, uint32_t mip_filter, uint32_t colour_key, uint32_t source_info,
                           uint32_t palette, uint32_t texture_out) {
  LoadRequest r{"TexLoadFromFileEx", FileName(ctx, file_name)};
  r.format = format;
  r.width = width;
  r.height = height;
  r.levels = mip_levels;
  r.colour_key = colour_key;
  LogGfxCall(r.call,
             {device, file_name, width, height, mip_levels, usage, format, pool, filter, mip_filter, colour_key,
              source_info, palette, texture_out},
             {}, r.name);
  return Load(ctx, r, texture_out);
}

}  // namespace zt::console

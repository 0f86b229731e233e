// Resources: buffers, textures, surfaces, declarations; their headers,
// locks and counted references.
#include <algorithm>
#include <string>

#include "console/gfx/gfx.h"
#include "console/gfx/gfx_log.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/texture_create.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

// One bit per resource kind, so one mask lets GfxModel::Find accept several kinds. A new kind must
// also join kAnyKind, or GfxResourceRelease turns its records away.
constexpr uint32_t kBufferKinds = (1u << kResourceBuffer) | (1u << kResourceIndexBuffer);
constexpr uint32_t kTextureKinds = 1u << kResourceTexture;
constexpr uint32_t kAnyKind = kBufferKinds | kTextureKinds | (1u << kResourceSurface) |
                              (1u << kResourceDeclaration) | (1u << kResourceVertexShader) |
                              (1u << kResourcePixelShader);
constexpr uint32_t kMaxElements = 64;

const GfxFormat* FormatOrWarn(uint32_t word) {
  const GfxFormat* f = FindGfxFormat(word);
  if (f == nullptr) REX_CORE_WARN("[gfx] unknown format word {:#010x}; nothing is created", word);
  return f;
}

// Passes a failed allocation on as 0. The zero fill lets creators set just the fields they need: a
// surface made without parameters keeps baseTile and hiZ at 0.
uint32_t NewRecord(rex::Memory& memory, uint32_t size) {
  uint32_t address = memory.heap().Allocate(size);
  if (address != 0) memory.Fill(address, 0, size);
  return address;
}

// Takes the data block before the record and gives it back when the record cannot be had, so a
// failure returns 0 and leaves nothing allocated. A length of 0 is allowed: the buffer then has no
// data, and LockBuffer answers 0 for it.
uint32_t CreateBufferRecord(rex::PPCContext& ctx, uint32_t kind, uint32_t length, uint32_t usage, uint32_t format) {
  rex::Memory& m = *ctx.memory;
  uint32_t data = length == 0 ? 0 : m.physical().Allocate(length);
  if (length != 0 && data == 0) return 0;
  uint32_t buffer = NewRecord(m, sizeof(GfxResource));
  if (buffer == 0) {
    if (data != 0) m.physical().Free(data);
    return 0;
  }
  GfxResource* r = m.View<GfxResource>(buffer);
  r->kind = kind;
  r->refs = 1;
  r->data = data;
  r->size = length;
  r->usage = usage;
  r->format = format;
  r->version = kBufferOwned;
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  model.Introduce(buffer, kind, true);
  return buffer;
}

uint32_t LockBuffer(rex::PPCContext& ctx, const char* call, uint32_t buffer, uint32_t offset, uint32_t size) {
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  if (model.Find(*ctx.memory, buffer, kBufferKinds) == nullptr) {
    model.WarnOnce(call, "not a buffer");
    return 0;
  }
  // The hand-over has to come before the address goes out. A back-end reads vertex and index bytes
  // from console memory when commands are handed over, so draws still waiting on the old contents
  // must go first, before the game can overwrite them.
  model.HandOverIfPending(*ctx.memory, buffer);
  GfxResource* r = ctx.memory->View<GfxResource>(buffer);
  // The sum is made in 64 bits so it cannot wrap: offset 16 with size 0xFFFFFFF8 gives 0x100000008
  // instead of 8. In a buffer of 256 bytes, offset 192 with size 64 ends at 256 and passes; offset
  // 256 is refused even with size 0.
  uint64_t end = uint64_t(offset) + size;
  if (r->data == 0 || offset >= r->size || end > r->size) return 0;
  r->locked = 1;
  r->version = r->version + 1;
  return r->data + offset;
}

// Fills a texture header for `format`, its texels at `base` (0: none yet).
void FillTextureHeader(GfxTextureHeader& t, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                       uint8_t dimension, const GfxFormat& format, uint32_t base, uint32_t pitch) {
  t = GfxTextureHeader{};
  t.kind = kResourceTexture;
  t.refs = 1;
  t.format = format.word;
  t.width = uint16_t(width);
  t.height = uint16_t(height);
  t.depth = uint16_t(depth);
  t.levels = uint8_t(levels);
  t.dimension = dimension;
  t.pitch = pitch != 0 ? pitch : width * format.bytes_per_texel;
  t.size = uint32_t(TextureBytes(format.bytes_per_texel, width, height, depth, levels, dimension == kTextureVolume));
  t.fetch.words[0] = dimension;
  t.fetch.words[kFetchBaseWord] = base & ~kFetchFlagBits;
  // Sides are stored minus one in 13 bits each, so 8192, the largest side CreateTextureRecord
  // accepts, still fits as 0x1FFF. A 1280 x 720 texture gives 1279 | 719 << 13 = 0x59E4FF.
  t.fetch.words[2] = ((width - 1) & 0x1FFF) | (((height - 1) & 0x1FFF) << 13);
  uint32_t first_level = width * height * depth * format.bytes_per_texel;
  // The mip address follows the first level: for 256 x 256 texels of 4 bytes it lies 0x40000 past
  // the base, before the flag bits are masked off. It stays 0 with a single level or while the
  // base is 0.
  t.fetch.words[kFetchMipWord] = levels > 1 && base != 0 ? (base + first_level) & ~kFetchFlagBits : 0;
}

// Byte offset of `level` in a texture's texels.
uint64_t LevelOffset(const GfxTextureHeader& t, const GfxFormat& f, uint32_t level) {
  // Passing the level as a level count makes TextureBytes sum the levels in front of it: level 2
  // starts after levels 0 and 1.
  return level == 0 ? 0
                    : TextureBytes(f.bytes_per_texel, t.width, t.height, t.depth, level,
                                   t.dimension == kTextureVolume);
}

// Writes two words to the caller's record: the row pitch at word 0 and the level's address at word
// data_word, which differs between the two public lock calls. A refusal leaves the record
// untouched and returns no error value.
void LockTexture(rex::PPCContext& ctx, const char* call, uint32_t texture, uint32_t level, uint32_t record,
                 uint32_t data_word) {
  LogGfxCall(call, {texture, level, record});
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  if (model.Find(*ctx.memory, texture, kTextureKinds) == nullptr) {
    model.WarnOnce(call, "not a texture");
    return;  // no data address, nothing written
  }
  model.HandOverIfPending(*ctx.memory, texture);
  const GfxTextureHeader* t = ctx.memory->View<GfxTextureHeader>(texture);
  const GfxFormat* f = FindGfxFormat(t->format);
  uint32_t base = t->fetch.words[kFetchBaseWord] & ~kFetchFlagBits;
  if (record == 0 || base == 0 || level >= t->levels) return;
  // The width halves per level but stops at one texel: a 4-texel row shifted down to level 3 would
  // be 0 wide, and the max makes it 1.
  uint32_t pitch = std::max<uint32_t>(1, t->width >> level) * f->bytes_per_texel;
  ctx.memory->Write<uint32_t>(record, pitch);
  ctx.memory->Write<uint32_t>(record + 4 * data_word, base + uint32_t(LevelOffset(*t, *f, level)));
}

}  // namespace

uint32_t GfxCreateBuffer(rex::PPCContext& ctx, uint32_t length, uint32_t usage, uint32_t flags) {
  LogGfxCall("GfxCreateBuffer", {length, usage, flags});
  return CreateBufferRecord(ctx, kResourceBuffer, length, usage, 0);
}

uint32_t GfxCreateIndexBuffer(rex::PPCContext& ctx, uint32_t length, uint32_t usage, uint32_t format,
                              uint32_t flags) {
  LogGfxCall("GfxCreateIndexBuffer", {length, usage, format, flags});
  return CreateBufferRecord(ctx, kResourceIndexBuffer, length, usage, format);
}

uint32_t GfxLockBufferRange(rex::PPCContext& ctx, uint32_t buffer, uint32_t offset, uint32_t size, uint32_t flags) {
  LogGfxCall("GfxLockBufferRange", {buffer, offset, size, flags});
  return LockBuffer(ctx, "GfxLockBufferRange", buffer, offset, size);
}

uint32_t GfxLockBufferB(rex::PPCContext& ctx, uint32_t buffer, uint32_t offset, uint32_t size, uint32_t flags) {
  LogGfxCall("GfxLockBufferB", {buffer, offset, size, flags});
  return LockBuffer(ctx, "GfxLockBufferB", buffer, offset, size);
}

void GfxUnlockResource(rex::PPCContext& ctx, uint32_t resource) {
  LogGfxCall("GfxUnlockResource", {resource});
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  if (model.Find(*ctx.memory, resource, kBufferKinds) == nullptr) {
    model.WarnOnce("GfxUnlockResource", "not a buffer");
    return;
  }
  GfxResource* r = ctx.memory->View<GfxResource>(resource);
  r->locked = 0;
  // The lock has already raised the version, but the game writes between lock and unlock. Raising
  // it again lets a reader that noted the version in between see that the contents may have
  // changed.
  r->version = r->version + 1;
}

uint32_t GfxResourceRelease(rex::PPCContext& ctx, uint32_t resource) {
  LogGfxCall("GfxResourceRelease", {resource});
  rex::Memory& m = *ctx.memory;
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  GfxModel::ResourceInfo* info = model.Find(m, resource, kAnyKind);
  // The word at +4 is the reference count. Refusing 0 here keeps the subtraction below from
  // wrapping to 0xFFFFFFFF.
  if (info == nullptr || m.Read<uint32_t>(resource + 4) == 0) {
    model.WarnOnce("GfxResourceRelease", "not a live resource");
    return 0;
  }
  uint32_t left = m.Read<uint32_t>(resource + 4) - 1;
  m.Write<uint32_t>(resource + 4, left);
  if (left != 0) return left;
  // Kind and ownership are copied out first because info belongs to the model and must not be used
  // once Forget has dropped the resource.
  uint32_t kind = info->kind;
  bool owned = info->owned;
  model.Forget(resource);
  if (!owned) {
    m.Write<uint32_t>(resource, 0);  // the caller's memory: only no longer a resource
    return 0;
  }
  if (kind == kResourceBuffer || kind == kResourceIndexBuffer) {
    if (uint32_t data = m.View<GfxResource>(resource)->data) m.physical().Free(data);
  } else if (kind == kResourceTexture) {
    if (uint32_t base = m.View<GfxTextureHeader>(resource)->fetch.words[kFetchBaseWord] & ~kFetchFlagBits) {
      m.physical().Free(base);
    }
  } else if (kind == kResourceVertexShader || kind == kResourcePixelShader) {
    // A shader holds two blocks, and each goes back to its own allocator. Surfaces and
    // declarations have no branch here because their record is their one allocation, freed below.
    if (uint32_t code = m.View<GfxShader>(resource)->container) m.heap().Free(code);
    if (uint32_t code = m.View<GfxShader>(resource)->physical) m.physical().Free(code);
  }
  m.Write<uint32_t>(resource, 0);
  m.heap().Free(resource);
  return 0;
}

uint32_t CreateTextureRecord(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t depth,
                             uint32_t levels, uint32_t format, uint32_t kind) {
  const GfxFormat* f = FormatOrWarn(format);
  if (f == nullptr) return 0;
  uint8_t dimension = kind == kTextureVolume ? kTextureVolume
                      : kind == kTexture1D   ? kTexture1D
                      : kind == kTextureCube ? kTextureCube
                                             : kTexture2D;
  // The caller's depth counts for volumes alone: a cube gets its 6 faces, the other kinds 1. This
  // must precede the size check, so that a depth of 0 is refused just for a volume.
  if (dimension == kTextureCube) depth = 6;
  if (dimension != kTextureVolume && dimension != kTextureCube) depth = 1;
  if (width == 0 || height == 0 || depth == 0 || width > 8192 || height > 8192 || depth > 1024) {
    REX_CORE_WARN("[gfx] GfxCreateTexture: size {} x {} x {} refused", width, height, depth);
    return 0;
  }
  // A level count of 0 becomes 1, and 14 is the full chain of the largest side: 8192 halves 13
  // times to reach 1.
  levels = std::clamp<uint32_t>(levels, 1, 14);
  uint64_t bytes = TextureBytes(f->bytes_per_texel, width, height, depth, levels, dimension == kTextureVolume);
  // The limit is 536870912 bytes, tested on the 64-bit size, so the narrowing to 32 bits in the
  // allocation loses nothing.
  if (bytes > (512u << 20)) return 0;
  rex::Memory& m = *ctx.memory;
  uint32_t data = m.physical().Allocate(uint32_t(bytes));
  if (data == 0) return 0;
  uint32_t texture = NewRecord(m, sizeof(GfxTextureHeader));
  if (texture == 0) {
    m.physical().Free(data);
    return 0;
  }
  FillTextureHeader(*m.View<GfxTextureHeader>(texture), width, height, depth, levels, dimension, *f, data, 0);
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  model.Introduce(texture, kResourceTexture, true);
  return texture;
}

uint32_t GfxCreateTexture(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                          uint32_t usage, uint32_t format, uint32_t pool, uint32_t kind) {
  LogGfxCall("GfxCreateTexture", {width, height, depth, levels, usage, format, pool, kind});
  return CreateTextureRecord(ctx, width, height, depth, levels, format, kind);
}

// Makes a surface record and not a texture: it has a format, a size and a multisample value, but
// no texel memory is allocated. When parameters is not 0, its first two words become baseTile and
// hiZ.
uint32_t GfxCreateTextureB(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t format,
                           uint32_t multisample, uint32_t parameters) {
  LogGfxCall("GfxCreateTextureB", {width, height, format, multisample, parameters});
  if (FormatOrWarn(format) == nullptr || width == 0 || height == 0 || multisample > 2) return 0;
  rex::Memory& m = *ctx.memory;
  uint32_t surface = NewRecord(m, sizeof(GfxSurface));
  if (surface == 0) return 0;
  GfxSurface* s = m.View<GfxSurface>(surface);
  s->kind = kResourceSurface;
  s->refs = 1;
  s->format = format;
  s->width = width;
  s->height = height;
  s->multisample = multisample;
  if (parameters != 0) {
    s->baseTile = m.Read<uint32_t>(parameters);
    s->hiZ = m.Read<uint32_t>(parameters + 4);
  }
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  model.Introduce(surface, kResourceSurface, true);
  return surface;
}

void GfxLockTextureRect(rex::PPCContext& ctx, uint32_t texture, uint32_t level, uint32_t record, uint32_t /*rect*/,
                        uint32_t /*flags*/) {
  LockTexture(ctx, "GfxLockTextureRect", texture, level, record, 2);
}

void GfxLockTextureRectB(rex::PPCContext& ctx, uint32_t texture, uint32_t level, uint32_t record, uint32_t /*rect*/,
                         uint32_t /*flags*/) {
  LockTexture(ctx, "GfxLockTextureRectB", texture, level, record, 1);
}

// Logs the call and changes no state: the texture lock calls set no locked flag or version that
// would have to be undone.
void GfxUnlockTextureRect(rex::PPCContext& /*ctx*/, uint32_t texture, uint32_t level) {
  LogGfxCall("GfxUnlockTextureRect", {texture, level});
}

// Builds a 2D texture header in memory the caller provides. It is introduced as not owned, so its
// last release clears the kind word and frees neither header nor texels. The offset may be 0, with
// XgrOffsetFetchBase supplying the address later.
void XgrSetTextureHeader(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                         uint32_t format, uint32_t pool, uint32_t offset, uint32_t pitch, uint32_t header) {
  LogGfxCall("XgrSetTextureHeader", {width, height, levels, usage, format, pool, offset, pitch, header});
  const GfxFormat* f = FormatOrWarn(format);
  if (f == nullptr || header == 0 || width == 0 || height == 0) return;
  rex::Memory& m = *ctx.memory;
  FillTextureHeader(*m.View<GfxTextureHeader>(header), width, height, 1, std::clamp<uint32_t>(levels, 1, 14),
                    kTexture2D, *f, offset, pitch);
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  model.Introduce(header, kResourceTexture, false);
}

void XgrOffsetFetchBase(rex::PPCContext& ctx, uint32_t header, uint32_t base, uint32_t mip_base) {
  LogGfxCall("XgrOffsetFetchBase", {header, base, mip_base});
  if (header == 0) return;
  GfxTextureHeader* t = ctx.memory->View<GfxTextureHeader>(header);
  auto add = [](be<uint32_t>& word, uint32_t offset) {
    uint32_t w = word;
    // Moves the address part and puts the old flag bits back; masking the sum as well keeps flag
    // bits of the offset out of the word.
    word = (((w & ~kFetchFlagBits) + offset) & ~kFetchFlagBits) | (w & kFetchFlagBits);
  };
  add(t->fetch.words[kFetchBaseWord], base);
  // With one level the mip word is 0 and has to stay so. A header built at offset 0 also holds 0
  // here, so mip_base becomes the address itself; one built at a real base has its mip address
  // moved by mip_base.
  if (t->levels > 1) add(t->fetch.words[kFetchMipWord], mip_base);
}

void XgrInitResourceHeader(rex::PPCContext& ctx, uint32_t header, uint32_t length, uint32_t usage,
                           uint32_t offset) {
  GfxResource* r = ctx.memory->View<GfxResource>(header);
  *r = GfxResource{};
  r->kind = kResourceBuffer;
  r->refs = 1;
  r->data = offset;
  r->size = length;
  r->usage = usage;
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  model.Introduce(header, kResourceBuffer, false);
}

void XgrOffsetResourceBase(rex::PPCContext& ctx, uint32_t header, uint32_t data) {
  GfxResource* r = ctx.memory->View<GfxResource>(header);
  r->data = r->data + data;
}

uint32_t GfxCreateVertexDeclaration(rex::PPCContext& ctx, uint32_t elements) {
  LogGfxCall("GfxCreateVertexDeclaration", {elements});
  rex::Memory& m = *ctx.memory;
  if (elements == 0) return 0;
  uint32_t count = 0;
  while (count < kMaxElements && m.Read<uint16_t>(elements + count * kElementSize) != kEndElementStream) ++count;
  if (count == kMaxElements) {
    REX_CORE_WARN("[gfx] GfxCreateVertexDeclaration: no end element within {} elements", kMaxElements);
    return 0;
  }
  // The elements are stored straight after the fixed fields in the same allocation, without the
  // end element, so count is what tells readers where they stop. A list that starts with the end
  // element still gives a declaration, with count 0.
  uint32_t declaration = NewRecord(m, sizeof(GfxDeclaration) + count * kElementSize);
  if (declaration == 0) return 0;
  GfxDeclaration* d = m.View<GfxDeclaration>(declaration);
  d->kind = kResourceDeclaration;
  d->refs = 1;
  d->count = count;
  if (count > 0) {
    std::vector<uint8_t> bytes(count * kElementSize);
    m.ReadBytes(elements, bytes.data(), uint32_t(bytes.size()));
    m.WriteBytes(declaration + sizeof(GfxDeclaration), bytes.data(), uint32_t(bytes.size()));
  }
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  model.Introduce(declaration, kResourceDeclaration, true);
  return declaration;
}

}  // namespace zt::console

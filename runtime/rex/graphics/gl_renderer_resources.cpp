// The host objects of the console's buffers and textures: made by
// (address, generation), uploaded when their console bytes change.
#include <algorithm>
#include <cstring>

#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/graphics/gl_renderer_internal.h"
#include "runtime/rex/memory/memory.h"

namespace rex::graphics {

using detail::Bytes;
using detail::Record;
using detail::TargetOf;

namespace {

// 512 MiB, the limit PrepareTexture sets on level 0 and the smaller levels together, before it
// reads or copies texels.
constexpr uint32_t kMaxTextureBytes = 512u << 20;

// Any code other than these three is treated as a plain 2D texture.
SamplerDimension DimensionOf(uint8_t dimension) {
  switch (dimension) {
    case kTexture1D: return SamplerDimension::k1D;
    case kTextureVolume: return SamplerDimension::k3D;
    case kTextureCube: return SamplerDimension::kCube;
    default: return SamplerDimension::k2D;
  }
}

}  // namespace

// Returns the host buffer for a console buffer, or null when its record or bytes cannot be read.
// Index data is uploaded here in full; for a vertex buffer just the storage is readied, and
// UploadVertexBytes must run before a draw reads it.
GlRenderer::HostBuffer* GlRenderer::PrepareBuffer(const Memory& memory, ResourceRef ref, bool index) {
  const GfxResource* r = Record<GfxResource>(memory, ref.address, index ? kResourceIndexBuffer : kResourceBuffer);
  if (r == nullptr) {
    Skip(index ? "no live index buffer at" : "no live vertex buffer at", ref.address);
    return nullptr;
  }
  HostBuffer& b = buffers_[ref.address];
  // A different generation means another buffer now lives at this address, so nothing of the old
  // host buffer may be kept.
  if (b.generation != ref.generation || b.name == 0) {
    if (b.name) glDeleteBuffers(1, &b.name);
    // The cached vertex setup compares buffers by GL name, and GL may hand a deleted name out
    // again; without the reset the new buffer could look already set up.
    vertex_setup_ = {};
    b = HostBuffer{};
    b.generation = ref.generation;
    glGenBuffers(1, &b.name);
  }
  const uint32_t data = r->data, size = r->size, version = r->version;
  // The library's buffers change only through locks; a header the game
  // made itself may change at any time.
  const bool owned = (version & kBufferOwned) != 0;
  // An owned buffer stays current while its version word stands. Any other is trusted just for the
  // list it was uploaded in: uploaded in list 7, it is reused for the rest of list 7 and read
  // again in list 8.
  const bool current = b.uploaded != 0 && b.data == data && b.size == size &&
                       (owned ? b.version == version : b.uploaded == serial_);
  if (current) return &b;
  // Checked before any field changes, so a failure leaves the entry describing its last good
  // upload.
  const uint8_t* bytes = Bytes(memory, data, size);
  if (bytes == nullptr) {
    Skip("buffer bytes outside console memory at", data);
    return nullptr;
  }
  // Storage of the same size is overwritten in place.
  const bool same_storage = b.uploaded != 0 && b.size == size;
  b.data = data;
  b.size = size;
  b.version = version;
  b.uploaded = serial_;
  b.index = index;
  if (index) {
    // Format 6 selects 4-byte indices, anything else 2-byte ones.
    const bool wide = r->format == 6;
    const uint32_t n = size / (wide ? 4 : 2);
    // Indices are kept big-endian in console memory and are widened to 32 bits for the host: 600
    // bytes of 2-byte indices become 300 entries and 1200 host bytes. The CPU copy stays in
    // `indices`.
    b.indices.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      b.indices[i] = wide ? load_be<uint32_t>(bytes + 4 * i) : load_be<uint16_t>(bytes + 2 * i);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.name);
    if (same_storage) {
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(n * 4), b.indices.data());
    } else {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(n * 4), b.indices.data(), GL_DYNAMIC_DRAW);
    }
  } else {
    // The draws upload what they read.
    b.valid = 0;
    // Null data reserves the storage without filling it.
    if (!same_storage) {
      glBindBuffer(GL_ARRAY_BUFFER, b.name);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), nullptr, GL_DYNAMIC_DRAW);
    }
  }
  CheckGl("buffer upload");
  return &b;
}

// `valid` is a high-water mark from byte 0. With 400 bytes valid, a draw that needs 1000 uploads
// bytes 400 to 999, and a later one that needs 700 uploads nothing.
bool GlRenderer::UploadVertexBytes(const Memory& memory, HostBuffer& b, uint32_t end) {
  end = std::min(end, b.size);
  // Also covers an end of 0, so Bytes below is not asked for an empty range, which it refuses.
  if (end <= b.valid) return true;
  // A library buffer stays current across lists: its memory is checked again.
  const uint8_t* bytes = Bytes(memory, b.data + b.valid, end - b.valid);
  if (bytes == nullptr) return Skip("buffer bytes outside console memory at", b.data);
  glBindBuffer(GL_ARRAY_BUFFER, b.name);
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(b.valid), GLsizeiptr(end - b.valid), bytes);
  detail::Count(detail::Counts().vertex_bytes, end - b.valid);
  // Moved after the upload; on the failure path above the mark keeps its old place.
  b.valid = end;
  CheckGl("buffer upload");
  return true;
}

// Zeroing the name makes a second call harmless. The other fields stay, so a caller that reuses
// the entry has to reset them.
void GlRenderer::DeleteTexture(HostTexture& t) {
  if (t.name) glDeleteTextures(1, &t.name);
  t.name = 0;
}

// Validates the header and returns its host texture, recreated when the header no longer matches
// it. No texels are uploaded here; a recreated entry has an empty shadow and `checked` at 0, which
// makes PrepareTexture load it.
GlRenderer::HostTexture* GlRenderer::FindTexture(const Memory& memory, ResourceRef ref) {
  const GfxTextureHeader* h = Record<GfxTextureHeader>(memory, ref.address, kResourceTexture);
  if (h == nullptr) {
    Skip("no live texture at", ref.address);
    return nullptr;
  }
  const GfxFormat* format = FindGfxFormat(h->format);
  if (format == nullptr) {
    Skip("unknown texture format word", uint32_t(h->format));
    return nullptr;
  }
  if (h->width == 0 || h->height == 0 || h->depth == 0 || h->levels == 0) {
    Skip("texture of no size at", ref.address);
    return nullptr;
  }
  // Looked up after the checks, so a bad header adds no entry to the map.
  HostTexture& t = textures_[ref.address];
  // The fetch word carries flags in its low-order use of the address, so they are masked off to
  // get the texel address.
  const uint32_t base = uint32_t(h->fetch.words[kFetchBaseWord]) & ~kFetchFlagBits;
  // The level count is capped at 14 here as it is when stored; comparing a header's 20 with the
  // stored 14 would recreate the texture at each use.
  const bool same = t.name != 0 && t.generation == ref.generation && t.format == h->format &&
                    t.width == h->width && t.height == h->height && t.dimension == h->dimension &&
                    t.levels == std::min<int>(h->levels, 14) && t.base == base;
  if (!same) {
    DeleteTexture(t);
    t = HostTexture{};
    t.generation = ref.generation;
    t.format = h->format;
    t.layout = format->layout;
    t.width = h->width;
    t.height = h->height;
    // For a cube map this holds the number of faces, not a depth that shrinks with the level.
    t.depth = h->dimension == kTextureVolume ? int(h->depth) : h->dimension == kTextureCube ? 6 : 1;
    t.levels = std::min<int>(h->levels, 14);
    t.dimension = h->dimension;
    t.target = TargetOf(DimensionOf(h->dimension));
    t.base = base;
    // Depth textures only ever hold what a resolve wrote.
    t.gpu = format->layout == GfxTexelLayout::kDepth24Stencil8;
    // Textures written by resolves take the render scale, so 1280 at scale 2 and divisor 1 is 2560
    // wide. Those filled from console bytes keep the console's size, as their texels are copied
    // one to one.
    CreateTexture(t, t.gpu ? HostX(t.width) : t.width, t.gpu ? HostY(t.height) : t.height);
  }
  return &t;
}

// Replaces the GL texture with empty storage for all its levels. Any recorded fill is dropped with
// the old contents.
void GlRenderer::CreateTexture(HostTexture& t, int host_width, int host_height) {
  DeleteTexture(t);
  t.filled.reset();
  t.host_width = host_width;
  t.host_height = host_height;
  glGenTextures(1, &t.name);
  glBindTexture(t.target, t.name);
  // Without this limit GL would expect a chain down to 1x1 and treat a shorter one as incomplete
  // under a mipmapping filter.
  glTexParameteri(t.target, GL_TEXTURE_MAX_LEVEL, t.levels - 1);
  GLenum internal = GL_RGBA8, format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8;
  if (t.layout == GfxTexelLayout::kRgba16) {
    internal = GL_RGBA16;
    format = GL_RGBA;
    type = GL_UNSIGNED_SHORT;
  } else if (t.layout == GfxTexelLayout::kDepth24Stencil8) {
    internal = GL_DEPTH24_STENCIL8;
    format = GL_DEPTH_STENCIL;
    type = GL_UNSIGNED_INT_24_8;
  }
  for (int level = 0; level < t.levels; ++level) {
    // Held to at least 1: a 256x64 texture is 2x1 at level 7, where the shifted height would be 0.
    const int w = std::max(1, host_width >> level), h = std::max(1, host_height >> level);
    switch (t.target) {
      case GL_TEXTURE_1D: glTexImage1D(GL_TEXTURE_1D, level, GLint(internal), w, 0, format, type, nullptr); break;
      case GL_TEXTURE_3D:
        glTexImage3D(GL_TEXTURE_3D, level, GLint(internal), w, h, std::max(1, t.depth >> level), 0, format, type,
                     nullptr);
        break;
      case GL_TEXTURE_CUBE_MAP:
        for (int face = 0; face < 6; ++face) {
          glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, GLint(internal), w, h, 0, format, type,
                       nullptr);
        }
        break;
      default: glTexImage2D(GL_TEXTURE_2D, level, GLint(internal), w, h, 0, format, type, nullptr); break;
    }
  }
  // The binding above replaced whatever the active unit held, so the cache of bound textures no
  // longer matches GL and is forgotten.
  for (GLuint& bound : bound_textures_) bound = 0;
  CheckGl("texture creation");
}

// Expects the levels back to back, as PrepareTexture lays them in the shadow: level 0 with rows of
// `pitch` bytes, the smaller ones tightly packed.
void GlRenderer::UploadTexture(HostTexture& t, const uint8_t* bytes, uint32_t pitch) {
  const uint32_t bpp = t.layout == GfxTexelLayout::kRgba16 ? 8 : 4;
  // On a little-endian host this pair reads the bytes as alpha, red, green, blue, so big-endian
  // colour words need no swapping: FF 80 40 20 is alpha 255, red 128, green 64, blue 32.
  GLenum format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8;
  if (t.layout == GfxTexelLayout::kRgba16) {
    format = GL_RGBA;
    type = GL_UNSIGNED_SHORT;
  }
  t.filled.reset();
  glBindTexture(t.target, t.name);
  for (GLuint& bound : bound_textures_) bound = 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  size_t at = 0;
  std::vector<uint16_t> swapped;
  for (int level = 0; level < t.levels; ++level) {
    const int w = std::max(1, t.width >> level), h = std::max(1, t.height >> level);
    const int d = t.target == GL_TEXTURE_3D ? std::max(1, t.depth >> level) : t.target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    const uint32_t row = level == 0 ? pitch : w * bpp;
    const size_t level_bytes = size_t(row) * h * d;
    const uint8_t* texels = bytes + at;
    if (t.layout == GfxTexelLayout::kRgba16) {
      // The 16-bit channels do need swapping. The buffer is declared outside the loop so that
      // `texels` still points at live memory in the switch below.
      swapped.resize(level_bytes / 2);
      for (size_t i = 0; i < swapped.size(); ++i) swapped[i] = load_be<uint16_t>(texels + 2 * i);
      texels = reinterpret_cast<const uint8_t*>(swapped.data());
    }
    // GL counts the row length in texels: a pitch of 512 bytes at 4 bytes per texel is 128, even
    // if the image is 100 wide.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(row / bpp));
    switch (t.target) {
      case GL_TEXTURE_1D: glTexSubImage1D(GL_TEXTURE_1D, level, 0, w, format, type, texels); break;
      case GL_TEXTURE_3D: glTexSubImage3D(GL_TEXTURE_3D, level, 0, 0, 0, w, h, d, format, type, texels); break;
      case GL_TEXTURE_CUBE_MAP:
        for (int face = 0; face < 6; ++face) {
          glTexSubImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, 0, 0, w, h, format, type,
                          texels + size_t(face) * row * h);
        }
        break;
      default: glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, format, type, texels); break;
    }
    at += level_bytes;
  }
  // Unpack settings are global to the context; they go back to GL's defaults so that later uploads
  // are not read with this pitch.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  CheckGl("texture upload");
}

// Returns a texture ready to sample. It is either a view of resolved depth, the result of a
// resolve left as it is, or console texels compared with the shadow copy and uploaded when they
// differ.
GlRenderer::HostTexture* GlRenderer::PrepareTexture(const Memory& memory, ResourceRef ref) {
  HostTexture* t = FindTexture(memory, ref);
  if (t == nullptr) return nullptr;
  // A colour header over the memory of a resolved depth texture: the
  // depth-as-colour view of its last resolve.
  if (t->layout == GfxTexelLayout::kRgba8 && t->target == GL_TEXTURE_2D) {
    auto d = depth_by_base_.find(t->base);
    if (d != depth_by_base_.end() && d->second != ref.address) {
      auto depth = textures_.find(d->second);
      // The map entry may outlive the depth texture it names, so the texture has to exist still
      // and have the same base.
      if (depth != textures_.end() && depth->second.name != 0 && depth->second.base == t->base) {
        // The view is rebuilt if it has not been one yet or if depth was resolved since: a view of
        // resolve 3 is stale once the depth texture counts 4.
        if (!t->gpu || t->serial != depth->second.serial) BuildDepthView(*t, depth->second);
        return t;
      }
    }
  }
  // Console bytes must not overwrite what the GPU wrote. For the rest, one comparison per list is
  // enough.
  if (t->gpu || t->checked == serial_) return t;
  t->checked = serial_;
  const GfxTextureHeader* h = memory.View<GfxTextureHeader>(ref.address);
  const uint32_t bpp = FindGfxFormat(h->format)->bytes_per_texel;
  // A header pitch smaller than a full row, such as 0, is raised to the packed row size.
  const uint32_t pitch = std::max<uint32_t>(h->pitch, t->width * bpp);
  const uint32_t slices = uint32_t(t->target == GL_TEXTURE_CUBE_MAP ? 6 : t->depth);
  const uint64_t first = uint64_t(pitch) * t->height * slices;
  const uint64_t all = TextureBytes(bpp, t->width, t->height, slices, t->levels, t->target == GL_TEXTURE_3D);
  // Both sizes use packed rows, so the difference is the smaller levels alone, without the padding
  // that `pitch` may add to level 0.
  const uint64_t rest = all - TextureBytes(bpp, t->width, t->height, slices, 1, t->target == GL_TEXTURE_3D);
  if (first + rest > kMaxTextureBytes) {
    Skip("texture too large at", ref.address);
    return nullptr;
  }
  const uint8_t* level0 = Bytes(memory, t->base, first);
  uint32_t mip = uint32_t(h->fetch.words[kFetchMipWord]) & ~kFetchFlagBits;
  // Without a mip address of their own, the smaller levels follow level 0 directly.
  if (mip == 0) mip = uint32_t(t->base + first);
  // With no smaller levels, level0 stands in so that the null test passes; Bytes would refuse a
  // size of 0.
  const uint8_t* levels = rest == 0 ? level0 : Bytes(memory, mip, rest);
  if (level0 == nullptr || levels == nullptr) {
    Skip("texels outside console memory for the texture at", ref.address);
    return nullptr;
  }
  const size_t total = size_t(first + rest);
  if (t->shadow.size() == total && std::memcmp(t->shadow.data(), level0, first) == 0 &&
      (rest == 0 || std::memcmp(t->shadow.data() + first, levels, rest) == 0)) {
    return t;
  }
  t->shadow.resize(total);
  // The two ranges may lie apart in console memory; the shadow joins them into the layout
  // UploadTexture walks.
  std::memcpy(t->shadow.data(), level0, first);
  if (rest != 0) std::memcpy(t->shadow.data() + first, levels, rest);
  UploadTexture(*t, t->shadow.data(), pitch);
  return t;
}

// Makes one opaque black 1x1 texture per sampler kind on first use and keeps its name for later
// calls.
GLuint GlRenderer::BlackTexture(SamplerDimension dimension) {
  GLuint& name = black_[size_t(dimension)];
  if (name != 0) return name;
  const uint8_t black[4] = {0, 0, 0, 255};
  const GLenum target = TargetOf(dimension);
  glGenTextures(1, &name);
  glBindTexture(target, name);
  switch (target) {
    case GL_TEXTURE_1D: glTexImage1D(target, 0, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black); break;
    case GL_TEXTURE_3D: glTexImage3D(target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black); break;
    case GL_TEXTURE_CUBE_MAP:
      // A cube map is complete only with all six faces defined.
      for (int face = 0; face < 6; ++face) {
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     black);
      }
      break;
    default: glTexImage2D(target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black); break;
  }
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
  for (GLuint& bound : bound_textures_) bound = 0;
  return name;
}

}  // namespace rex::graphics

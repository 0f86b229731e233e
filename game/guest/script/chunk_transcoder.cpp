/*
 * Rewrites a precompiled Lua 5.1 chunk in another byte order and size_t width, in one forward
 * pass. The header fixes how the source is read, then each function is copied field by field,
 * recursing into the functions nested in it. Reader and writer share one cursor and one output
 * string, so the order of the calls is the chunk layout itself. A failed check throws ParseError,
 * which TranscodeChunk turns into an empty result and a message.
 */
#include "game/guest/script/chunk_transcoder.h"

#include <bit>
#include <cstring>

#include <fmt/format.h>

namespace zt::guest::script {
namespace {

constexpr size_t kHeaderSize = 12;
// These are Lua's own type numbers. 2, light userdata, cannot be a constant and is refused with
// the other values.
enum ConstantType : uint8_t { kNil = 0, kBoolean = 1, kNumber = 3, kString = 4 };

struct ParseError {
  std::string message;
};

// Reads the source chunk and writes the target form as it goes: one pass,
// every field re-emitted.
class Transcoder {
 public:
  Transcoder(std::span<const uint8_t> in, ChunkFormat target) : in_(in), target_(target) {}

  // Good for one call per object, since the output is moved out. Leftover bytes count as an error
  // because they mean the parse and the chunk disagree.
  std::string Run() {
    ReadHeader();
    Function(0);
    if (pos_ != in_.size()) Fail(fmt::format("{} bytes after the chunk's end", in_.size() - pos_));
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail(std::string message) { throw ParseError{std::move(message)}; }

  void Need(size_t n, const char* what) {
    // Comparing with the bytes left, not with pos_ + n, cannot overflow; pos_ never passes the end
    // because every advance is checked first.
    if (in_.size() - pos_ < n) Fail(fmt::format("chunk truncated in {}", what));
  }

  uint8_t Byte(const char* what) {
    Need(1, what);
    return in_[pos_++];
  }

  uint64_t Unsigned(size_t width, const char* what) {
    Need(width, what);
    uint64_t v = 0;
    // The bytes 00 00 01 02 give 258 when read big-endian and 0x02010000 when read little-endian.
    for (size_t i = 0; i < width; ++i) {
      uint8_t b = in_[pos_ + i];
      if (big_endian_) {
        v = (v << 8) | b;
      } else {
        v |= uint64_t(b) << (8 * i);
      }
    }
    pos_ += width;
    return v;
  }

  void PutByte(uint8_t b) { out_.push_back(char(b)); }
  void PutUnsigned(uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) {
      // 258 in four bytes comes out as 00 00 01 02 big-endian or 02 01 00 00 little-endian. Bits
      // above the width are dropped, so a caller that narrows must check the value first.
      size_t shift = target_.big_endian ? 8 * (width - 1 - i) : 8 * i;
      out_.push_back(char(uint8_t(v >> shift)));
    }
  }

  void ReadHeader() {
    Need(kHeaderSize, "the header");
    if (std::memcmp(in_.data(), kChunkSignature, 4) != 0) Fail("not a precompiled chunk: signature");
    const uint8_t* h = in_.data();
    if (h[4] != 0x51) Fail(fmt::format("unsupported chunk: version 0x{:02X}", h[4]));
    if (h[5] != 0) Fail(fmt::format("unsupported chunk: format {}", h[5]));
    if (h[6] > 1) Fail(fmt::format("unsupported chunk: byte order {}", h[6]));
    if (h[7] != 4) Fail(fmt::format("unsupported chunk: int size {}", h[7]));
    if (h[8] != 4 && h[8] != 8) Fail(fmt::format("unsupported chunk: size_t size {}", h[8]));
    if (h[9] != 4) Fail(fmt::format("unsupported chunk: Instruction size {}", h[9]));
    if (h[10] != 8) Fail(fmt::format("unsupported chunk: lua_Number size {}", h[10]));
    if (h[11] != 0) Fail(fmt::format("unsupported chunk: integral flag {}", h[11]));
    // Lua marks little-endian chunks with 1 and big-endian ones with 0.
    big_endian_ = h[6] == 0;
    size_t_bytes_ = h[8];
    pos_ = kHeaderSize;
    out_.append(kChunkSignature, 4);
    const uint8_t header[] = {0x51, 0, uint8_t(target_.big_endian ? 0 : 1), 4, target_.size_t_bytes, 4, 8, 0};
    out_.append(reinterpret_cast<const char*>(header), sizeof(header));
  }

  // A count of items of at least `item_bytes` bytes each, bounded by the
  // bytes left.
  uint32_t Count(size_t item_bytes, const char* what) {
    uint32_t n = uint32_t(Unsigned(4, what));
    // The upper limit keeps the count inside Lua's signed int. Ten instructions need 40 bytes, so
    // with 39 left the count is refused before any loop starts.
    if (n > 0x7FFFFFFF || uint64_t(n) * item_bytes > in_.size() - pos_) {
      Fail(fmt::format("chunk truncated in {}: count {}", what, n));
    }
    PutUnsigned(n, 4);
    return n;
  }

  void Int(const char* what) { PutUnsigned(Unsigned(4, what), 4); }

  // In Lua 5.1 the length includes the closing zero byte, and a length of 0 stands for no string
  // at all. Both pass through unchanged, since only the width of the length field differs.
  void String(const char* what) {
    uint64_t size = Unsigned(size_t_bytes_, what);
    if (size > in_.size() - pos_) Fail(fmt::format("chunk truncated in {}: length {}", what, size));
    if (target_.size_t_bytes == 4 && size > 0xFFFFFFFFu) Fail(fmt::format("{} too long", what));
    PutUnsigned(size, target_.size_t_bytes);
    out_.append(reinterpret_cast<const char*>(in_.data() + pos_), size_t(size));
    pos_ += size_t(size);
  }

  void Function(uint32_t depth) {
    // The main function has depth 0 and depth 200 is still accepted; the limit bounds the
    // recursion on the host's stack.
    if (depth > kMaxChunkNesting) Fail("chunk nested too deeply");
    String("a source name");
    Int("the first line");
    Int("the last line");
    for (const char* field : {"the upvalue count", "the parameter count", "the vararg flag", "the stack size"}) {
      PutByte(Byte(field));
    }
    uint32_t code = Count(4, "the code");
    // An instruction is one 32-bit word, so swapping its bytes is enough; the operand fields
    // inside it keep their places.
    for (uint32_t i = 0; i < code; ++i) PutUnsigned(Unsigned(4, "the code"), 4);
    uint32_t constants = Count(1, "the constants");
    for (uint32_t i = 0; i < constants; ++i) {
      uint8_t type = Byte("a constant");
      PutByte(type);
      switch (type) {
        case kNil:
          break;
        case kBoolean:
          PutByte(Byte("a constant"));
          break;
        case kNumber:
          // The number travels as raw bits and never becomes a double, so every bit pattern
          // survives.
          PutUnsigned(Unsigned(8, "a constant"), 8);
          break;
        case kString:
          String("a constant");
          break;
        default:
          Fail(fmt::format("bad constant type {}", type));
      }
    }
    uint32_t protos = Count(1, "the nested functions");
    for (uint32_t i = 0; i < protos; ++i) Function(depth + 1);
    // A stripped chunk has zero in the three debug counts from here on; they are still written, as
    // Lua expects them.
    uint32_t lines = Count(4, "the line information");
    for (uint32_t i = 0; i < lines; ++i) Int("the line information");
    uint32_t locals = Count(1, "the local variables");
    for (uint32_t i = 0; i < locals; ++i) {
      String("a local variable");
      Int("a local variable");
      Int("a local variable");
    }
    uint32_t upvalues = Count(1, "the upvalue names");
    for (uint32_t i = 0; i < upvalues; ++i) String("an upvalue name");
  }

  std::span<const uint8_t> in_;
  ChunkFormat target_;
  size_t pos_ = 0;
  bool big_endian_ = false;
  size_t size_t_bytes_ = 4;
  std::string out_;
};

}  // namespace

ChunkFormat HostChunkFormat() { return {std::endian::native == std::endian::big, uint8_t(sizeof(size_t))}; }

// Only the first byte is tested, so true does not mean a readable chunk; TranscodeChunk compares
// the whole signature.
bool IsPrecompiledChunk(std::span<const uint8_t> bytes) {
  return bytes.size() >= 1 && bytes[0] == uint8_t(kChunkSignature[0]);
}

bool IsPrecompiledChunk(const char* bytes, size_t size) { return size >= 1 && bytes[0] == kChunkSignature[0]; }

std::optional<std::string> TranscodeChunk(std::span<const uint8_t> chunk, ChunkFormat target, std::string* error) {
  try {
    return Transcoder(chunk, target).Run();
  } catch (const ParseError& e) {
    // The message is written only on failure, and a caller may pass null to do without it.
    if (error) *error = e.message;
    return std::nullopt;
  }
}

}  // namespace zt::guest::script

/*
 * Turns a ShaderProgram into a big-endian shader container and reads one back, refusing malformed
 * input with a reason. A container is a header part (fixed header, constant table, optional
 * literal definitions, program info with its lists) followed by a physical part (optional
 * literals, then microcode). The writer lays the pieces down in order, patches offsets and sizes
 * once they are known, and completes the fixed header last. The reader takes the two part sizes
 * first and checks that a piece lies inside its part before decoding it. Its result also feeds
 * ShaderKey, which gives the shader its 64-bit key.
 */
#include "console/gfx/shader_container.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zt::console {
namespace {

constexpr uint32_t kSecondProgramBit = 1u << 29;
constexpr uint32_t kTableHeaderSize = 28;
constexpr uint32_t kConstantEntrySize = 20;
constexpr uint32_t kTypeRecordSize = 16;
constexpr uint32_t kDefinitionsSize = 40;
constexpr uint32_t kDefinitionEntrySize = 20;
constexpr uint32_t kVertexVersion = 0xFFFE0300;
constexpr uint32_t kPixelVersion = 0xFFFF0300;
constexpr uint8_t kPad = 0xAB;

class Writer {
 public:
  uint32_t size() const { return uint32_t(bytes_.size()); }
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint32_t v) {
    U8(uint8_t(v >> 8));
    U8(uint8_t(v));
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    U8(0);
  }
  void PadTo4(uint8_t fill) {
    while (bytes_.size() % 4 != 0) U8(fill);
  }
  void Patch32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = uint8_t(v >> (24 - 8 * i));
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads big-endian fields of a byte span; every read is bounds-checked by
// the caller's validation before it is made.
struct Reader {
  std::span<const uint8_t> b;
  uint32_t U16(uint32_t at) const { return uint32_t(b[at]) << 8 | b[at + 1]; }
  uint32_t U32(uint32_t at) const { return U16(at) << 16 | U16(at + 2); }
  // The arguments are 64-bit so that two 32-bit fields of the container cannot wrap when added:
  // 0xFFFFFFFC + 8 gives 0x100000004, which is past the end, where 32 bits would give 4.
  bool Fits(uint64_t at, uint64_t size, uint64_t end) const { return at + size <= end; }
};

// Adds up the set bits of the masks: two interpolators with masks 0xF and 0x3 count 4 + 2 = 6
// components.
uint32_t ComponentCount(const std::vector<uint32_t>& interpolators) {
  uint32_t sum = 0;
  for (uint32_t w : interpolators) sum += uint32_t(std::popcount(DecodeInterpolatorWord(w).mask));
  return sum;
}

std::nullopt_t Refuse(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::vector<uint8_t> WriteShaderContainer(const ShaderProgram& p) {
  Writer w;
  for (uint32_t i = 0; i < kContainerHeaderSize / 4; ++i) w.U32(0);

  // Constant table: header, entries sorted by name, then per constant its
  // name and (first use of a type) the type record, then the two strings.
  std::vector<const ShaderConstant*> sorted;
  for (const ShaderConstant& c : p.constants) sorted.push_back(&c);
  std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
  const uint32_t length_at = w.size();
  w.U32(0);
  // Offsets inside the constant table count from here, after the length word, which is why the
  // reader places its table at block + 4.
  const uint32_t table = w.size();
  w.U32(kTableHeaderSize);
  w.U32(0);  // creator offset
  w.U32(p.vertex ? kVertexVersion : kPixelVersion);
  w.U32(uint32_t(sorted.size()));
  w.U32(sorted.empty() ? 0 : kTableHeaderSize);
  w.U32(0);
  w.U32(0);  // target offset
  const uint32_t entries = w.size();
  for (const ShaderConstant* c : sorted) {
    w.U32(0);
    w.U16(c->register_set);
    w.U16(c->register_index);
    w.U16(c->register_count);
    w.U16(0);
    w.U32(0);
    w.U32(0);
  }
  std::vector<std::pair<ShaderType, uint32_t>> types;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const uint32_t entry = entries + uint32_t(i) * kConstantEntrySize;
    w.Patch32(entry, w.size() - table);
    w.Text(sorted[i]->name);
    auto known = std::find_if(types.begin(), types.end(), [&](auto& t) { return t.first == sorted[i]->type; });
    uint32_t type_at;
    if (known != types.end()) {
      type_at = known->second;
    } else {
      w.PadTo4(kPad);
      type_at = w.size() - table;
      const ShaderType& t = sorted[i]->type;
      for (uint32_t v : {t.klass, t.type, t.rows, t.columns, t.elements, uint16_t(0)}) w.U16(v);
      w.U32(0);
      types.push_back({t, type_at});
    }
    w.Patch32(entry + 12, type_at);
  }
  w.Patch32(table + 24, w.size() - table);
  w.Text(p.vertex ? "vs_3_0" : "ps_3_0");
  w.Patch32(table + 4, w.size() - table);
  w.Text(p.creator);
  w.PadTo4(kPad);
  // The closing pad counts towards the length. It also puts the piece that follows on a word
  // boundary, which the reader demands through word_place.
  w.Patch32(length_at, w.size() - table);

  uint32_t definitions = 0;
  if (p.literals) {
    definitions = w.size();
    // Five words of block header, then one entry of 20 bytes: a start register, 16 values, and
    // offset 0 because the literals open the physical part. Sixteen floats fill four registers,
    // 252 to 255 of the stage; pixel registers are numbered from 256, hence 508.
    for (uint32_t v : {0u, 1u, 0u, 0u, kDefinitionEntrySize}) w.U32(v);
    w.U16(p.vertex ? 252 : 256 + 252);
    w.U16(16);
    w.U32(0);
    for (int i = 0; i < 3; ++i) w.U32(0);
  }

  const uint32_t info = w.size();
  const uint32_t microcode_bytes = uint32_t(p.microcode.size()) * 4;
  const uint32_t n = uint32_t(p.interpolators.size());
  w.U32(p.literals ? kLiteralBytes : 0);
  w.U32(microcode_bytes);
  w.U32(p.program_word2);
  w.U32(p.program_word3);
  w.U32(0);
  // Packs the interpolator count twice, five bits each, with the component total above: 2
  // interpolators with 6 components give 2 | 64 | 6144 = 0x1842. The reader takes the count from
  // the low five bits, so 31 is the most that survives a round trip.
  w.U32(n | n << 5 | ComponentCount(p.interpolators) << 10);
  if (p.vertex) {
    w.U32(1);
    w.U32(uint32_t(p.inputs.size()));
    w.U32(uint32_t(p.outputs.size()));
    w.U32(p.leading_word);
    for (uint32_t v : p.inputs) w.U32(v);
    for (uint32_t v : p.interpolators) w.U32(v);
    for (uint32_t v : p.outputs) w.U32(v);
  } else {
    w.U32(uint32_t(p.interpolator_high_mask) << 16 | ((1u << n) - 1));
    w.U32(p.pixel_word7);
    for (uint32_t v : p.interpolators) w.U32(v);
  }
  const uint32_t virtual_size = w.size();
  if (p.literals) {
    for (float f : *p.literals) w.U32(std::bit_cast<uint32_t>(f));
  }
  for (uint32_t v : p.microcode) w.U32(v);

  w.Patch32(0, p.vertex ? kVertexContainerMagic : kPixelContainerMagic);
  w.Patch32(4, virtual_size);
  w.Patch32(8, w.size() - virtual_size);
  w.Patch32(16, kContainerHeaderSize);
  w.Patch32(20, definitions);
  w.Patch32(24, info);
  return w.Take();
}

// Looks at no more than the first 12 bytes, so a caller can learn the full size before it has the
// rest.
std::optional<ContainerSizes> ReadContainerSizes(std::span<const uint8_t> head, std::string* error) {
  if (head.size() < 12) return Refuse(error, "shorter than a header");
  Reader r{head};
  // The second-program bit may be set in the magic word and is cleared for the comparison.
  // ReadShaderContainer later checks that the block it announces lies in the header part, but does
  // not decode that block.
  uint32_t magic = r.U32(0) & ~kSecondProgramBit;
  if (magic != kVertexContainerMagic && magic != kPixelContainerMagic) return Refuse(error, "not a shader container");
  ContainerSizes s{magic == kVertexContainerMagic, r.U32(4), r.U32(8)};
  // A header part of at least kContainerHeaderSize lets ReadShaderContainer read the fixed header
  // words without further checks, once it knows that bytes covers both parts.
  if (s.virtual_size < kContainerHeaderSize || s.virtual_size % 4 != 0 || s.physical_size % 4 != 0) {
    return Refuse(error, "part sizes not whole words");
  }
  if (uint64_t(s.virtual_size) + s.physical_size > kMaxContainerBytes) return Refuse(error, "larger than allowed");
  return s;
}

std::optional<ShaderContainerInfo> ReadShaderContainer(std::span<const uint8_t> bytes, std::string* error) {
  std::optional<ContainerSizes> sizes = ReadContainerSizes(bytes, error);
  if (!sizes) return std::nullopt;
  if (bytes.size() < sizes->total()) return Refuse(error, "shorter than its sizes");
  const Reader r{bytes.first(sizes->total())};
  const uint32_t vs = sizes->virtual_size;
  const uint32_t ps = sizes->physical_size;
  ShaderContainerInfo out;
  out.virtual_size = vs;
  out.physical_size = ps;
  ShaderProgram& p = out.program;
  p.vertex = sizes->vertex;
  auto word_place = [&](uint32_t at, uint64_t size) { return at % 4 == 0 && r.Fits(at, size, vs); };

  if ((r.U32(0) & kSecondProgramBit) != 0 && !word_place(r.U32(32), 24)) {
    return Refuse(error, "second program-info block outside the header part");
  }

  // Constant table.
  const uint32_t block = r.U32(16);
  if (block < kContainerHeaderSize || !word_place(block, 4)) return Refuse(error, "constant table outside");
  const uint32_t table = block + 4;
  const uint32_t length = r.U32(block);
  if (!r.Fits(table, length, vs) || length < kTableHeaderSize) return Refuse(error, "constant table length");
  const uint64_t table_end = uint64_t(table) + length;
  // Accepts a string when its terminating zero lies inside the table. The search stops at
  // table_end, so an unterminated name fails instead of running into the next piece.
  auto text = [&](uint32_t offset, std::string* s) {
    if (offset >= length) return false;
    const uint8_t* begin = bytes.data() + table + offset;
    const uint8_t* end = bytes.data() + table_end;
    const uint8_t* zero = std::find(begin, end, uint8_t(0));
    if (zero == end) return false;
    s->assign(begin, zero);
    return true;
  };
  std::string target;
  if (r.U32(table) < kTableHeaderSize || r.U32(table) > length || !text(r.U32(table + 4), &p.creator) ||
      !text(r.U32(table + 24), &target)) {
    return Refuse(error, "constant table header");
  }
  const uint32_t count = r.U32(table + 12);
  const uint32_t first = r.U32(table + 16);
  // Checking the whole array at once in 64 bits is what allows the 32-bit offsets in the loop: 3
  // entries starting at 28 end 88 bytes into the table, while a huge count fails here before the
  // loop starts.
  if (count != 0 && !r.Fits(uint64_t(table) + first, uint64_t(count) * kConstantEntrySize, table_end)) {
    return Refuse(error, "constant entries outside the table");
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = table + first + i * kConstantEntrySize;
    ShaderConstant c;
    if (!text(r.U32(e), &c.name)) return Refuse(error, "constant name outside the table");
    c.register_set = uint16_t(r.U16(e + 4));
    c.register_index = uint16_t(r.U16(e + 6));
    c.register_count = uint16_t(r.U16(e + 8));
    const uint64_t type_at = uint64_t(table) + r.U32(e + 12);
    if (!r.Fits(type_at, kTypeRecordSize, table_end)) return Refuse(error, "constant type outside the table");
    const uint32_t t = uint32_t(type_at);
    c.type = {uint16_t(r.U16(t)), uint16_t(r.U16(t + 2)), uint16_t(r.U16(t + 4)), uint16_t(r.U16(t + 6)),
              uint16_t(r.U16(t + 8))};
    p.constants.push_back(std::move(c));
  }

  // Definitions: the literal values lead the physical part.
  if (const uint32_t d = r.U32(20); d != 0) {
    if (!word_place(d, kDefinitionsSize) || !r.Fits(uint64_t(d) + 20, r.U32(d + 16), vs)) {
      return Refuse(error, "definitions outside the header part");
    }
    const uint64_t entries = r.U32(d + 4);
    if (entries * kDefinitionEntrySize > r.U32(d + 16)) return Refuse(error, "definitions longer than their block");
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t e = d + 20 + i * kDefinitionEntrySize;
      const uint32_t values = r.U16(e + 2), offset = r.U32(e + 4);
      if (offset % 4 != 0 || !r.Fits(offset, uint64_t(values) * 4, ps)) {
        return Refuse(error, "literal values outside the physical part");
      }
    }
    // The sixteen floats are read from the front of the physical part whatever offsets the entries
    // name, so the entry checks do not cover this read and it needs its own.
    if (ps < kLiteralBytes) return Refuse(error, "literal values outside the physical part");
    std::array<float, 16> literals;
    for (uint32_t i = 0; i < 16; ++i) literals[i] = std::bit_cast<float>(r.U32(vs + 4 * i));
    p.literals = literals;
  }

  // Program info and its lists.
  const uint32_t info = r.U32(24);
  if (!word_place(info, 24)) return Refuse(error, "program info outside the header part");
  out.microcode_offset = r.U32(info);
  out.microcode_size = r.U32(info + 4);
  if (out.microcode_offset % 4 != 0 || out.microcode_size % kInstructionBytes != 0 ||
      !r.Fits(out.microcode_offset, out.microcode_size, ps)) {
    return Refuse(error, "microcode outside the physical part");
  }
  const uint32_t instructions = out.microcode_size / kInstructionBytes;
  p.program_word2 = r.U32(info + 8);
  p.program_word3 = r.U32(info + 12);
  const uint32_t n = r.U32(info + 20) & 31;
  auto list = [&](uint32_t at, uint64_t words, std::vector<uint32_t>* into) {
    if (!r.Fits(at, words * 4, vs)) return false;
    for (uint32_t i = 0; i < words; ++i) into->push_back(r.U32(at + 4 * i));
    return true;
  };
  if (p.vertex) {
    if (!r.Fits(info, 36, vs)) return Refuse(error, "program info outside the header part");
    const uint64_t leading = r.U32(info + 24), e = r.U32(info + 28), t = r.U32(info + 32);
    if (e > kMaxShaderInputs) return Refuse(error, "too many input words");
    std::vector<uint32_t> lead;
    // Several leading words may stand before the inputs; the first is kept and the others are
    // stepped over. With 1 leading word, 2 inputs, 1 interpolator and 3 outputs, the lists start
    // at info + 40, + 48 and + 52.
    const uint64_t inputs_at = uint64_t(info) + 36 + 4 * leading;
    // One check spans the three lists together, which is why the list calls for them below can
    // ignore their results.
    if (leading == 0 || !r.Fits(inputs_at, 4 * (e + n + t), vs) || !list(info + 36, leading, &lead)) {
      return Refuse(error, "program lists outside the header part");
    }
    p.leading_word = lead[0];
    list(uint32_t(inputs_at), e, &p.inputs);
    list(uint32_t(inputs_at + 4 * e), n, &p.interpolators);
    list(uint32_t(inputs_at + 4 * (e + n)), t, &p.outputs);
    for (uint32_t w : p.inputs) {
      if (DecodeInputWord(w).fetch_instruction >= instructions) return Refuse(error, "input fetch past the microcode");
    }
    for (uint32_t w : p.outputs) {
      // The low 12 bits of an output word are an instruction index, so a value equal to the
      // instruction count is already past the end.
      if ((w & 0xFFF) >= instructions) return Refuse(error, "output reference past the microcode");
    }
  } else {
    if (!r.Fits(info, 32, vs) || !list(info + 32, n, &p.interpolators)) {
      return Refuse(error, "program lists outside the header part");
    }
    p.interpolator_high_mask = uint16_t(r.U32(info + 24) >> 16);
    p.pixel_word7 = r.U32(info + 28);
  }
  for (uint32_t i = 0; i < out.microcode_size / 4; ++i) p.microcode.push_back(r.U32(vs + out.microcode_offset + 4 * i));
  return out;
}

// Microcode that opens with kShaderTagMagic is keyed by its tag alone, so containers with the same
// tag share a key whatever else they hold. Other shaders get a 64-bit FNV-1a hash over both parts,
// and the min keeps bytes after the container out of it. The info must have been read from these
// same bytes.
uint64_t ShaderKey(std::span<const uint8_t> bytes, const ShaderContainerInfo& info) {
  const std::vector<uint32_t>& code = info.program.microcode;
  if (code.size() >= 2 && code[0] == kShaderTagMagic) return TaggedShaderKey(code[1]);
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes.first(std::min<size_t>(bytes.size(), info.virtual_size + uint64_t(info.physical_size)))) {
    h = (h ^ b) * 0x100000001B3ull;
  }
  return h;
}

std::vector<uint32_t> TaggedMicrocode(uint32_t tag, uint32_t instructions) {
  std::vector<uint32_t> code(size_t(instructions) * 3, 0);
  if (instructions > 0) {
    code[0] = kShaderTagMagic;
    code[1] = tag;
  }
  return code;
}

}  // namespace zt::console

/*
 * Checks the conversion of precompiled Lua chunks between the console's big-endian layout and the
 * host's. BigEndianChunk appends fields in order, Fixture uses it to write a small valid chunk,
 * and RunChunk executes a converted chunk in a fresh Lua state. The refusal tests damage copies of
 * that chunk or write chunks with extreme counts and depths, while the round-trip test starts from
 * compiled host source.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "game/guest/script/chunk_transcoder.h"
#include "tools/script_archive_writer.h"

namespace zt::guest::script {
namespace {

// The span only views s: a temporary such as Fixture() may be passed within a call, but the span
// must not be kept after that statement.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A big-endian chunk written field by field.
class BigEndianChunk {
 public:
  BigEndianChunk& Byte(uint8_t b) {
    bytes_.push_back(char(b));
    return *this;
  }
  BigEndianChunk& Word(uint32_t w) {
    for (int i = 3; i >= 0; --i) Byte(uint8_t(w >> (8 * i)));
    return *this;
  }
  // The size counts the closing zero: "hi" is written as 3, 'h', 'i', 0.
  BigEndianChunk& Text(const std::string& s) {  // 4-byte size, the bytes and a zero
    Word(uint32_t(s.size() + 1));
    bytes_ += s;
    return Byte(0);
  }
  BigEndianChunk& Header() {
    bytes_ += "\x1bLua";
    // Version, format, byte order (0 is big-endian), the sizes of int, size_t, Instruction and
    // lua_Number, and 0 for non-integral numbers. After the 4-byte signature they lie at offsets 4
    // to 11.
    for (uint8_t b : {0x51, 0, 0, 4, 4, 4, 8, 0}) Byte(b);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Lua 5.1 packs the opcode in bits 0 to 5, A in 6 to 13, C in 14 to 22 and B in 23 to 31. Nothing
// is masked, so an operand too large would spill into its neighbour. Op(kReturn, 0, 2, 0) is 30 |
// 2 << 23, or 0x0100001E.
constexpr uint32_t Op(uint32_t op, uint32_t a, uint32_t b, uint32_t c) { return op | a << 6 | c << 14 | b << 23; }
constexpr uint32_t OpBx(uint32_t op, uint32_t a, uint32_t bx) { return op | a << 6 | bx << 14; }
constexpr uint32_t kLoadK = 1, kCall = 28, kReturn = 30, kClosure = 36;

// return (function() return "hi" end)(), with line information.
std::string Fixture() {
  BigEndianChunk c;
  c.Header().Text("@fixture").Word(0).Word(0).Byte(0).Byte(0).Byte(2).Byte(2);
  // B and C hold counts plus one: the call passes no arguments (B 1) and keeps one result (C 2),
  // the first return gives that value (B 2), and the last, never reached, gives none (B 1).
  c.Word(4).Word(OpBx(kClosure, 0, 0)).Word(Op(kCall, 0, 1, 2)).Word(Op(kReturn, 0, 2, 0)).Word(Op(kReturn, 0, 1, 0));
  c.Word(0);  // no constants
  c.Word(1);  // the nested function
  // A nested function is written whole, its debug data included, before the debug data of the
  // function around it. The order within each is code, constants, nested functions, lines, locals,
  // upvalue names.
  c.Text("@fixture").Word(1).Word(1).Byte(0).Byte(0).Byte(0).Byte(2);
  c.Word(3).Word(OpBx(kLoadK, 0, 0)).Word(Op(kReturn, 0, 2, 0)).Word(Op(kReturn, 0, 1, 0));
  // Tag 4 is Lua's string type.
  c.Word(1).Byte(4).Text("hi");
  c.Word(0);
  c.Word(3).Word(1).Word(1).Word(1);
  c.Word(0).Word(0);
  c.Word(4).Word(1).Word(1).Word(1).Word(1);  // the main function's lines
  c.Word(0).Word(0);
  return c.bytes();
}

// Loading and running share the error branch because both leave their message on top of the stack.
// The text is copied before lua_close frees it. No libraries are opened, so a chunk can use only
// the bare language.
std::string RunChunk(const std::string& chunk) {
  lua_State* L = luaL_newstate();
  std::string result;
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "chunk") == 0 && lua_pcall(L, 0, 1, 0) == 0) {
    result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  } else {
    result = std::string("error: ") + lua_tostring(L, -1);
  }
  lua_close(L);
  return result;
}

TEST(ChunkTranscoder, ABigEndianChunkWrittenByHandRunsOnTheHost) {
  std::string error;
  auto host = TranscodeChunkToHost(Bytes(Fixture()), &error);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(RunChunk(*host), "hi");
  // Converted back, the bytes are the fixture's.
  auto back = TranscodeChunk(Bytes(*host), kConsoleChunkFormat, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, Fixture());
}

TEST(ChunkTranscoder, HostChunksSurviveTheRoundTripThroughTheConsoleForm) {
  const char* corpus[] = {
      "return 1",
      "local t = {1, 2.5, 'x', true, false, nil}\nfor i, v in ipairs(t) do t[i] = tostring(v) end\nreturn t",
      ("local function f(a, ...)\n  local up, n = a, select('#', ...)\n  return function(b) return up + b, n end\nend\n"
       "return f(1, 2, 3)(4)"),
      "x = 'a long string constant ' .. string.rep('y', 300)\nwhile x do x = nil end",
      "local a = {} for i = 1, 10 do a[#a + 1] = function() return i * 1e300, -0.0, 1/3 end end",
  };
  for (const char* text : corpus) {
    std::string error;
    auto host = tools::CompileHostChunk(text, "corpus.lua", &error);
    ASSERT_TRUE(host) << error;
    auto console = tools::HostChunkToConsole(*host, &error);
    ASSERT_TRUE(console) << error;
    EXPECT_EQ((*console)[6], 0) << "big-endian";
    EXPECT_EQ((*console)[8], 4) << "4-byte size_t";
    auto back = TranscodeChunkToHost(Bytes(*console), &error);
    ASSERT_TRUE(back) << error;
    // Comparing bytes is stricter than running both chunks: it also covers fields that execution
    // does not show.
    EXPECT_EQ(*back, *host) << text;
  }
}

TEST(ChunkTranscoder, HeadersAreRefusedByField) {
  struct Case {
    size_t offset;
    uint8_t value;
    const char* message;
  } cases[] = {
      {1, 'X', "signature"},   {4, 0x52, "version 0x52"},     {5, 1, "format 1"},
      {6, 2, "byte order 2"},  {7, 8, "int size 8"},          {8, 2, "size_t size 2"},
      {9, 8, "Instruction size 8"}, {10, 4, "lua_Number size 4"}, {11, 1, "integral flag 1"},
  };
  for (const Case& c : cases) {
    std::string chunk = Fixture();
    // One byte of a valid chunk changes at a time, so the message has to name that field. Byte
    // order takes 2 because 1 is the little-endian value.
    chunk[c.offset] = char(c.value);
    std::string error;
    EXPECT_FALSE(TranscodeChunkToHost(Bytes(chunk), &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(ChunkTranscoder, EveryTruncationAndTrailingBytesAreRefused) {
  std::string chunk = Fixture();
  for (size_t n = 0; n < chunk.size(); ++n) {
    // A copy of exactly n bytes, so that a read past it shows in the sanitizer build.
    std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + long(n));
    std::string error;
    EXPECT_FALSE(TranscodeChunkToHost(cut, &error)) << n;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_FALSE(TranscodeChunkToHost(Bytes(chunk + "x"), &error));
  EXPECT_NE(error.find("after the chunk's end"), std::string::npos);
}

TEST(ChunkTranscoder, CountsAreBoundedByTheBytesLeftAndNestingByItsLimit) {
  BigEndianChunk huge;
  // The last word is the instruction count, 0x40000000. At 4 bytes each that makes 2^32 bytes,
  // which a 32-bit product would wrap to 0.
  huge.Header().Text("@x").Word(0).Word(0).Byte(0).Byte(0).Byte(2).Byte(2).Word(0x40000000);
  std::string error;
  EXPECT_FALSE(TranscodeChunkToHost(Bytes(huge.bytes()), &error));
  EXPECT_NE(error.find("count 1073741824"), std::string::npos) << error;

  // Writes depth + 1 empty functions, each inside the one before. The first loop writes each
  // function up to its nested count, the second closes them from the inside out with no lines,
  // locals or upvalue names. Depth 1 gives an outer function with count 1 and an inner one with
  // count 0.
  auto nested = [](uint32_t depth) {
    BigEndianChunk c;
    c.Header();
    for (uint32_t d = 0; d <= depth; ++d) {
      c.Word(0).Word(0).Word(0).Byte(0).Byte(0).Byte(0).Byte(2).Word(0).Word(0).Word(d < depth ? 1 : 0);
    }
    for (uint32_t d = 0; d <= depth; ++d) c.Word(0).Word(0).Word(0);
    return c.bytes();
  };
  // The main function is depth 0, so the limit itself still passes.
  EXPECT_TRUE(TranscodeChunkToHost(Bytes(nested(kMaxChunkNesting)), &error)) << error;
  EXPECT_FALSE(TranscodeChunkToHost(Bytes(nested(kMaxChunkNesting + 1)), &error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace zt::guest::script

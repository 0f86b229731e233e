/*
 * Packs scripts into one archive in two passes. The first turns each file into its final
 * compressed stream, by way of Lua and the chunk transcoder when it is to be precompiled, so a
 * failing script ends the work before any layout is done. The second appends each name and stream
 * behind a directory reserved in advance, and fills in that directory as the positions become
 * known.
 */
#include "tools/script_archive_writer.h"

#include <zlib.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "game/guest/script/chunk_transcoder.h"

namespace zt::tools {
namespace {

// Overwrites in place, so `out` must already hold four bytes from `at` on.
void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 24);
  out[at + 1] = uint8_t(v >> 16);
  out[at + 2] = uint8_t(v >> 8);
  out[at + 3] = uint8_t(v);
}

// lua_dump hands over the chunk in pieces, so each call appends. A result other than 0 would stop
// the dump.
int AppendChunk(lua_State*, const void* p, size_t size, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
  return 0;
}

}  // namespace

std::vector<uint8_t> Deflate(const std::string& bytes) {
  // compressBound gives the worst-case length; compress2 replaces it with the real one, to which
  // the buffer is then cut.
  uLongf size = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 9);
  out.resize(size);
  return out;
}

std::optional<std::string> CompileHostChunk(const std::string& text, const std::string& name, std::string* error) {
  lua_State* L = luaL_newstate();
  if (L == nullptr) return std::nullopt;
  std::optional<std::string> chunk;
  // The "@" marks the name as a file name for Lua, whose messages then begin with the name and
  // line.
  std::string chunk_name = "@" + name;
  if (luaL_loadbuffer(L, text.data(), text.size(), chunk_name.c_str()) == 0) {
    std::string out;
    lua_dump(L, &AppendChunk, &out);
    chunk = std::move(out);
  } else if (error) {
    *error = lua_tostring(L, -1);
  }
  // Closing frees the error message too, so it has to be copied out before this.
  lua_close(L);
  return chunk;
}

std::optional<std::string> HostChunkToConsole(const std::string& chunk, std::string* error) {
  return guest::script::TranscodeChunk({reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()},
                                       guest::script::kConsoleChunkFormat, error);
}

std::optional<std::vector<uint8_t>> WriteScriptArchive(const std::vector<ScriptArchiveFile>& files,
                                                       std::string* error) {
  std::vector<std::vector<uint8_t>> streams;
  for (const ScriptArchiveFile& f : files) {
    std::string bytes = f.bytes;
    if (f.precompile) {
      std::optional<std::string> host = CompileHostChunk(f.bytes, f.name, error);
      if (!host) return std::nullopt;
      std::optional<std::string> console = HostChunkToConsole(*host, error);
      if (!console) return std::nullopt;
      bytes = std::move(*console);
    }
    streams.push_back(Deflate(bytes));
  }
  size_t directory = 8 + 16 * files.size();
  std::vector<uint8_t> out(directory);
  PutWord(out, 0, 0x514C5549);  // "QLUI"
  PutWord(out, 4, uint32_t(files.size()));
  for (size_t i = 0; i < files.size(); ++i) {
    // Offsets count from the directory's end. A first file named "a.lua" has its name at 0 and its
    // data at 6, after five letters and a zero.
    size_t name_offset = out.size() - directory;
    out.insert(out.end(), files[i].name.begin(), files[i].name.end());
    out.push_back(0);
    size_t data_offset = out.size() - directory;
    out.insert(out.end(), streams[i].begin(), streams[i].end());
    PutWord(out, 8 + 16 * i, uint32_t(name_offset));
    PutWord(out, 8 + 16 * i + 4, uint32_t(data_offset));
    PutWord(out, 8 + 16 * i + 8, 0);
    // The stored length is that of the compressed stream, not of the script.
    PutWord(out, 8 + 16 * i + 12, uint32_t(streams[i].size()));
  }
  return out;
}

}  // namespace zt::tools

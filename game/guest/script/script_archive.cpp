/*
 * Finds the script archive in the program's image, creates the Lua state and loads and runs
 * scripts by name. A load selects a directory entry, sets the read position to 0, then inflates
 * the entry block by block into lua_load; a precompiled chunk is first inflated whole and
 * converted for the host. AuxDo then runs the chunk and reports failures. The selected entry, the
 * read position and the inflate stream are shared, so one entry can be open at a time. Nested
 * scripts work because a chunk is read completely before it runs.
 */
#include "game/guest/script/script_archive.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <zlib.h>

#include "console/sys/system.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/chunk_transcoder.h"
#include "game/guest/script/script_libraries.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::script {
namespace {

// The host side of the archive: the section's bounds as the module reported
// them, and the holder's inflate stream (zlib's record does not fit the
// console layout's 56 bytes).
struct HostArchive {
  // Zero bounds make InSection refuse every range of one byte or more, so no entry can be read
  // until CreateScriptState has found the section.
  uint32_t section = 0;
  uint32_t section_size = 0;
  z_stream stream{};
  bool stream_ready = false;
  int last_inflate = Z_OK;  // Z_STREAM_END once the open entry is read whole
};
HostArchive g_archive;
ScriptRunCounts g_runs;

uint32_t Holder() { return image::Read(image::kScriptStateHolderGlobal); }
uint32_t ReadPositionAddress() { return image::Read(image::kScriptReadPosition); }

// Whether [address, address + size) lies inside the section.
bool InSection(uint32_t address, uint64_t size) {
  // The sums are made in 64 bits, so a range near the top of the 32-bit address space cannot wrap
  // round and appear to lie inside.
  uint64_t begin = g_archive.section, end = begin + g_archive.section_size;
  return address >= begin && uint64_t(address) + size <= end;
}

// The directory entry `index` of the holder, checked: its record, its name
// (terminated inside the section) and its data lie inside the section.
// False with the reason in `why`.
bool EntryAt(const rex::Memory& m, const ScriptStateHolder& h, int32_t index, ScriptArchiveEntry* out,
             const char** why) {
  *why = "no such entry";
  // An index equal to the count is already refused: with 3 entries, 0 to 2 are valid.
  if (index < 0 || index >= int32_t(h.entry_count)) return false;
  uint32_t record = h.directory + uint32_t(index) * kScriptArchiveEntrySize;
  if (h.directory == 0 || !InSection(record, kScriptArchiveEntrySize)) return false;
  *out = *m.View<ScriptArchiveEntry>(record);
  uint32_t data = h.data_area;
  // InSection takes a 32-bit address, so a sum beyond 4 GB would be cut down before that check and
  // might land inside the section. The second condition tests the full sum and refuses it.
  if (!InSection(uint64_t(data) + out->data_offset, out->size) || uint64_t(data) + out->data_offset > 0xFFFFFFFFu) {
    *why = "its data lies outside the archive";
    return false;
  }
  return true;
}

// The entry's name, or null when it does not lie (terminated) inside the
// section. Points into console memory for this call only.
const char* EntryName(const rex::Memory& m, const ScriptStateHolder& h, const ScriptArchiveEntry& e) {
  uint64_t start = uint64_t(h.data_area) + e.name_offset;
  if (start > 0xFFFFFFFFu || !InSection(uint32_t(start), 1)) return nullptr;
  // The first byte is known to be inside, so this is at least 1. The search for the terminator
  // stops at the section's end.
  uint32_t left = uint32_t(uint64_t(g_archive.section) + g_archive.section_size - start);
  const char* p = reinterpret_cast<const char*>(m.Translate(uint32_t(start), left));
  return std::memchr(p, 0, left) ? p : nullptr;
}

// Folds A to Z only, independent of locale; other bytes must match exactly. The zero test comes
// after the comparison, so both strings must end at the same place.
bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return false;
    if (x == 0) return true;
  }
}

void EnsureStream() {
  if (g_archive.stream_ready) return;
  // inflateInit2 reads the allocator fields, and clearing them selects zlib's own. Window bits of
  // 15 accept streams with a zlib header and any window size up to 32 KB.
  g_archive.stream = z_stream{};
  g_archive.stream_ready = inflateInit2(&g_archive.stream, 15) == Z_OK;
}

// The state of ScriptArchiveReader, the reader handed to lua_load: the
// block read when the entry was opened, then the entry's following blocks;
// a host chunk is handed over whole.
struct ArchiveReader {
  rex::PPCContext* ctx;
  uint8_t block[kScriptReadBlock];
  uint32_t first;        // bytes of the first block not handed over yet
  uint64_t total;        // bytes handed over
  const char* whole;     // a transcoded chunk, handed over at once
  size_t whole_size;
  bool over_limit;
  std::exception_ptr error;
};

const char* ScriptArchiveReader(lua_State*, void* data, size_t* size) {
  auto* r = static_cast<ArchiveReader*>(data);
  *size = 0;
  // The pointer is cleared as it is handed over, so a further call does not deliver the same chunk
  // twice.
  if (r->whole != nullptr) {
    const char* whole = r->whole;
    *size = r->whole_size;
    r->whole = nullptr;
    return whole;
  }
  // The first block was already read to find out what kind of entry this is. It is handed over
  // once, and later calls refill the same buffer.
  uint32_t n = r->first;
  r->first = 0;
  if (n == 0) {
    try {
      n = ReadScriptArchiveEntry(*r->ctx, r->block, kScriptReadBlock);
    } catch (...) {
      // The exception is kept here so that it does not pass through Lua's loader. A null return
      // ends the load, and LoadOpenEntry throws it again afterwards.
      r->error = std::current_exception();
      return nullptr;
    }
  }
  if (n == 0) return nullptr;
  // The limit is tested before the block is handed over, so an entry of exactly
  // kMaxPrecompiledEntry bytes still passes. Script text is held to this limit as well.
  if (r->total + n > kMaxPrecompiledEntry) {
    r->over_limit = true;
    return nullptr;
  }
  r->total += n;
  *size = n;
  return reinterpret_cast<const char*>(r->block);
}

// The chunk name from the image's format: its first %s is the script's
// name; nothing else of it is interpreted.
std::string ChunkName(rex::PPCContext& ctx, const std::string& name) {
  std::string format = image::Read(*ctx.memory, image::kChunkNameFormat);
  size_t at = format.find("%s");
  if (at == std::string::npos) return format + name;
  // A format of "x%sy" with the name "a" gives "xay"; a second %s would stay as plain text.
  return format.substr(0, at) + name + format.substr(at + 2);
}

// Inflates the rest of the open entry after `first` bytes into `out`, up to
// the limit; false when it goes beyond.
bool InflateWhole(rex::PPCContext& ctx, const uint8_t* first, uint32_t first_size, std::string* out) {
  out->assign(reinterpret_cast<const char*>(first), first_size);
  uint8_t block[4096];
  // The loop ends on a read of 0 bytes, which also happens on damaged data. A true result
  // therefore does not prove the entry complete, and the caller checks last_inflate.
  while (uint32_t n = ReadScriptArchiveEntry(ctx, block, sizeof(block))) {
    if (out->size() + n > kMaxPrecompiledEntry) return false;
    out->append(reinterpret_cast<const char*>(block), n);
  }
  return true;
}

// Loads the open entry; on failure leaves the message in `message`.
int LoadOpenEntry(rex::PPCContext& ctx, lua_State* L, const std::string& name, char* message, size_t capacity) {
  ArchiveReader reader{};
  reader.ctx = &ctx;
  reader.first = ReadScriptArchiveEntry(ctx, reader.block, kScriptReadBlock);
  std::string chunk_name = ChunkName(ctx, name);
  std::string host_chunk;
  // The type is judged from the first block alone. Text goes on to lua_load as a stream, while a
  // precompiled chunk must be complete before it can be converted.
  if (IsPrecompiledChunk(reinterpret_cast<const char*>(reader.block), reader.first)) {
    std::string console_chunk;
    if (!InflateWhole(ctx, reader.block, reader.first, &console_chunk)) {
      std::snprintf(message, capacity, "%s: precompiled entry larger than %u bytes", name.c_str(),
                    kMaxPrecompiledEntry);
      return LUA_ERRSYNTAX;
    }
    if (g_archive.last_inflate != Z_STREAM_END) {
      std::snprintf(message, capacity, "%s: damaged compressed data in the script archive", name.c_str());
      return LUA_ERRSYNTAX;
    }
    std::string error;
    std::optional<std::string> converted = TranscodeChunkToHost(
        {reinterpret_cast<const uint8_t*>(console_chunk.data()), console_chunk.size()}, &error);
    if (!converted) {
      std::snprintf(message, capacity, "%s: %s", name.c_str(), error.c_str());
      return LUA_ERRSYNTAX;
    }
    host_chunk = std::move(*converted);
    // The reader points into host_chunk, which must stay alive and unchanged until lua_load
    // returns. Clearing first keeps the console bytes in the block from being delivered too.
    reader.whole = host_chunk.data();
    reader.whole_size = host_chunk.size();
    reader.first = 0;
  }
  // lua_load reads the whole chunk inside its own protection; the reader
  // hands over bytes only. A chunk name on the stack is not needed.
  int status = lua_load(L, &ScriptArchiveReader, &reader, chunk_name.c_str());
  // lua_load leaves one value whether it succeeded or failed, so one pop restores the stack. These
  // flags are checked before the status because a load cut short by the reader may still have
  // parsed.
  if (reader.over_limit) {
    lua_pop(L, 1);  // the chunk or Lua's message
    std::snprintf(message, capacity, "%s: entry larger than %u bytes", name.c_str(), kMaxPrecompiledEntry);
    return LUA_ERRSYNTAX;
  }
  if (reader.error) {
    lua_pop(L, 1);
    std::rethrow_exception(reader.error);
  }
  if (status == 0 && g_archive.last_inflate != Z_STREAM_END) {
    // The bytes before a damaged or cut stream may still parse.
    lua_pop(L, 1);
    std::snprintf(message, capacity, "%s: damaged compressed data in the script archive", name.c_str());
    return LUA_ERRSYNTAX;
  }
  return status;
}

// Passes the name through the protected call's data pointer. It points into a string owned by
// AuxDo, which outlives the call.
struct ErrorFunctionCall {
  const char* name;
};
void CallErrorFunction(lua_State* L, void* data) {
  // The stack holds the message.
  lua_getfield(L, LUA_GLOBALSINDEX, static_cast<ErrorFunctionCall*>(data)->name);
  if (lua_type(L, -1) == LUA_TFUNCTION) {
    lua_pushvalue(L, -2);
    lua_call(L, 1, 0);
  } else {
    lua_pop(L, 1);
  }
}

}  // namespace

lua_State* HolderState(rex::PPCContext& ctx) {
  return StateAt(*ctx.memory, ctx.memory->View<ScriptStateHolder>(Holder())->state);
}

ScriptRunCounts& ScriptRuns() { return g_runs; }

void HolderStreamConstruct(rex::PPCContext& ctx, uint32_t stream) {
  // The console copy is only cleared. A stream left from an earlier construction is ended before a
  // new one is made, or its memory would leak.
  ctx.memory->Fill(stream, 0, 56);
  if (g_archive.stream_ready) inflateEnd(&g_archive.stream);
  g_archive.stream_ready = false;
  EnsureStream();
}

void HolderStreamDestroy(rex::PPCContext&, uint32_t) {
  if (g_archive.stream_ready) inflateEnd(&g_archive.stream);
  // With the flag cleared, a second destroy does nothing, and a later read would set up a fresh
  // stream.
  g_archive.stream_ready = false;
}

bool FindScriptArchiveEntry(rex::PPCContext& ctx, uint32_t holder, const char* name) {
  const rex::Memory& m = *ctx.memory;
  ScriptStateHolder* h = m.View<ScriptStateHolder>(holder);
  for (int32_t i = 0; i < int32_t(h->entry_count); ++i) {
    ScriptArchiveEntry e;
    const char* why;
    uint32_t record = h->directory + uint32_t(i) * kScriptArchiveEntrySize;
    if (h->directory == 0 || !InSection(record, kScriptArchiveEntrySize)) break;
    e = *m.View<ScriptArchiveEntry>(record);
    const char* entry_name = EntryName(m, *h, e);
    // An entry whose name is unreadable is passed over, so it does not hide the ones after it.
    if (entry_name == nullptr || !EqualNoCase(entry_name, name)) continue;
    // The data is checked only for the entry that matches. If it fails, the search stops, and a
    // later entry of the same name is not tried.
    if (!EntryAt(m, *h, i, &e, &why)) {
      REX_CORE_ERROR("[script] cannot load {} from the script archive: {}", name, why);
      return false;
    }
    h->selected = i;
    return true;
  }
  return false;
}

bool OpenScriptArchiveEntry(rex::PPCContext& ctx, const char* name) {
  if (!FindScriptArchiveEntry(ctx, Holder(), name)) return false;
  // Position 0 is what makes the next read reset the inflate stream. Without it, the read would go
  // on with the state of the previous entry.
  ctx.memory->Write<int32_t>(ReadPositionAddress(), 0);
  return true;
}

uint32_t ReadScriptArchiveEntry(rex::PPCContext& ctx, uint8_t* buffer, uint32_t capacity) {
  const rex::Memory& m = *ctx.memory;
  int32_t position = m.Read<int32_t>(ReadPositionAddress());
  // A negative position means nothing is open.
  if (position < 0 || capacity == 0) return 0;
  const ScriptStateHolder* h = m.View<ScriptStateHolder>(Holder());
  ScriptArchiveEntry e;
  const char* why;
  if (!EntryAt(m, *h, h->selected, &e, &why) || uint32_t(position) > e.size) return 0;
  EnsureStream();
  if (!g_archive.stream_ready) return 0;
  z_stream& z = g_archive.stream;
  if (position == 0) {
    inflateReset(&z);
    g_archive.last_inflate = Z_OK;
  }
  // Input resumes where the last call stopped: if a 900-byte entry has had 300 bytes consumed, 600
  // are left, starting 300 bytes into its data. With none left, inflate can still deliver output
  // it holds back.
  uint32_t left = e.size - uint32_t(position);
  uint32_t input = h->data_area + e.data_offset + uint32_t(position);
  z.next_in = left ? m.Translate(input, left) : nullptr;
  z.avail_in = left;
  z.next_out = buffer;
  z.avail_out = capacity;
  uint64_t in_before = z.total_in, out_before = z.total_out;
  g_archive.last_inflate = inflate(&z, Z_FULL_FLUSH);
  // The position counts compressed bytes consumed, not bytes delivered, so it is advanced by the
  // change in total_in. The return value is the change in total_out.
  m.Write<int32_t>(ReadPositionAddress(), position + int32_t(z.total_in - in_before));
  return uint32_t(z.total_out - out_before);
}

void CreateScriptState(rex::PPCContext& ctx, uint32_t holder) {
  rex::Memory& m = *ctx.memory;
  g_archive.section = 0;
  g_archive.section_size = 0;
  {
    std::string section_name = image::Read(m, image::kScriptArchiveSection);
    rex::StackScope frame(ctx, 16 + uint32_t(section_name.size()) + 1);
    // The frame holds two result cells, address at +0 and size at +4, then the section name at +8.
    // Both cells start at zero, so a failed lookup reads as no section.
    m.Write<uint32_t>(frame.address(), 0);
    m.Write<uint32_t>(frame.address() + 4, 0);
    m.WriteCString(frame.address() + 8, section_name);
    uint32_t module = console::SysGetModuleHandle(ctx, 0);
    if (module != 0) {
      console::SysGetModuleSection(ctx, module, frame.address() + 8, frame.address(), frame.address() + 4);
    }
    g_archive.section = m.Read<uint32_t>(frame.address());
    g_archive.section_size = m.Read<uint32_t>(frame.address() + 4);
  }
  ScriptStateHolder* h = m.View<ScriptStateHolder>(holder);
  // The directory is emptied first, so every failure below leaves a holder in which no entry can
  // be found, while the Lua state is still created.
  h->directory = 0;
  h->data_area = 0;
  h->entry_count = 0;
  h->selected = int32_t(image::Read(m, image::kScriptSelectedInitial));
  m.Write<uint32_t>(ReadPositionAddress(), image::Read(m, image::kScriptReadPositionInitial));
  if (g_archive.section == 0 || g_archive.section_size < kScriptArchiveHeader ||
      !m.IsCommitted(g_archive.section, g_archive.section_size)) {
    REX_CORE_WARN("[script] no script archive in the program");
    g_archive.section_size = 0;
  } else if (m.Read<uint32_t>(g_archive.section) != kScriptArchiveMagic) {
    REX_CORE_WARN("[script] the program's script section holds no script archive");
  } else {
    int32_t count = m.Read<int32_t>(g_archive.section + 4);
    // Worked out in 64 bits: a count of 0x10000000 times 16 would wrap to 0 in 32 bits and pass
    // the size check. With 3 entries the directory ends at 8 + 48 = 56, and the data area starts
    // there. A negative count is treated as 0.
    uint64_t directory_end = kScriptArchiveHeader + uint64_t(count > 0 ? count : 0) * kScriptArchiveEntrySize;
    if (directory_end > g_archive.section_size) {
      REX_CORE_ERROR("[script] script archive damaged");
    } else if (count > 0) {
      h->entry_count = count;
      h->directory = g_archive.section + kScriptArchiveHeader;
      h->data_area = g_archive.section + uint32_t(directory_end);
    }
  }

  lua_State* L = NewConsoleState(m);
  if (L == nullptr) {
    REX_CORE_ERROR("[script] cannot create the script state: console memory is full");
    return;
  }
  h = m.View<ScriptStateHolder>(holder);
  h->state = GuestAddressOf(m, L);
  console::StringAssign(ctx, holder + offsetof(ScriptStateHolder, name),
                        image::Read(m, image::kScriptHolderName));
  {
    std::string first = image::Read(m, image::kFirstScriptName);
    // The loader finds entries through Holder(), so that must already give this holder. The script
    // runs before OpenScriptLibraries below and cannot rely on what that opens. Its status is not
    // used; a failure is logged and the libraries are opened anyway.
    LuaDoFile(ctx, L, first.c_str());
  }
  OpenScriptLibraries(ctx, holder);
}

void OpenScriptLibraries(rex::PPCContext& ctx, uint32_t holder) {
  lua_State* L = StateAt(*ctx.memory, ctx.memory->View<ScriptStateHolder>(holder)->state);
  if (L != nullptr) OpenLibraries(ctx, L);
}

int32_t LuaLoadFile(rex::PPCContext& ctx, uint32_t state, uint32_t name_address) {
  lua_State* L = StateAt(*ctx.memory, state);
  char message[kMaxScriptName + 96];
  int status;
  {
    // One character more than the limit is requested, so a name that is too long shows up as 272
    // characters and is refused, not silently cut to 271 and looked up.
    std::string name = ctx.memory->ReadCString(name_address, kMaxScriptName + 1);
    if (name.size() > kMaxScriptName) {
      std::snprintf(message, sizeof(message), "script name longer than %u characters: %.64s...", kMaxScriptName,
                    name.c_str());
      status = LUA_ERRFILE;
    } else if (!OpenScriptArchiveEntry(ctx, name.c_str())) {
      std::snprintf(message, sizeof(message), "cannot find %s in the script archive", name.c_str());
      status = LUA_ERRFILE;
    } else {
      message[0] = 0;
      status = LoadOpenEntry(ctx, L, name, message, sizeof(message));
      // An empty message with a failed status means lua_load has already left its own message on
      // the stack. Pushing another would break the rule of one value per load.
      if (status == 0 || message[0] == 0) return status;  // the chunk, or Lua's own message
    }
  }
  PushMessage(ctx, L, message);
  return status;
}

int LuaDoFile(rex::PPCContext& ctx, lua_State* L, const char* name) {
  size_t length = std::strlen(name);
  // The loader takes a guest address, so the host string is copied with its terminator to the
  // guest stack. The copy lasts until this call returns.
  rex::StackScope frame(ctx, uint32_t(length) + 1);
  ctx.memory->WriteBytes(frame.address(), name, uint32_t(length));
  ctx.memory->Write<uint8_t>(frame.address() + uint32_t(length), 0);
  return LuaDoFile(ctx, GuestAddressOf(*ctx.memory, L), frame.address());
}

int32_t LuaDoFile(rex::PPCContext& ctx, uint32_t state, uint32_t name) {
  // A failed load is not handled here: its status and message go on to AuxDo, so load and run
  // errors are reported the same way.
  int status = CallEntry<&LuaLoadFile>(ctx, image::kLuaLoadFile, state, name);
  std::string script = ctx.memory->ReadCString(name, kMaxScriptName + 1);
  return AuxDo(ctx, StateAt(*ctx.memory, state), status, script.c_str());
}

int AuxDo(rex::PPCContext& ctx, lua_State* L, int status, const char* script) {
  // LUA_MULTRET keeps all results of the chunk, so after a success they are on the stack for the
  // caller.
  if (status == 0) status = ProtectedCall(ctx, L, 0, LUA_MULTRET, 0);
  // A script that failed to load counts as run too, so failed cannot grow faster than run.
  ++g_runs.run;
  if (status == 0) return 0;
  ++g_runs.failed;
  REX_CORE_ERROR("[script] error in {}: {}", script, MessageText(L, -1));
  std::string error_function = image::Read(*ctx.memory, image::kScriptErrorFunction);
  ErrorFunctionCall call{error_function.c_str()};
  if (TryProtected(ctx, L, &CallErrorFunction, &call) != 0) {
    // An error of the error function itself is not this run's to report:
    // it goes on to the protected call that encloses this run, and only
    // where there is none is it caught and logged here.
    if (InsideLua()) {
      // Two messages are on the stack here, the script's at -2 and the error function's at -1. The
      // older one is removed so that the newer one is what gets raised.
      lua_remove(L, -2);
      RaiseInEnclosingCall(L);
    }
    REX_CORE_ERROR("[script] error in the error function for {} ({}): {}", script, MessageText(L, -2),
                   MessageText(L, -1));
    lua_pop(L, 1);
  }
  // Drops the script's own message, the last value left by the failed load or run.
  lua_pop(L, 1);
  return status;
}

void RegisterScriptArchive(rex::FunctionTable& table) {
  // The cast picks the overload that takes guest addresses; LuaDoFile also has one for a host
  // state and name.
  RegisterEntry<static_cast<int32_t (*)(rex::PPCContext&, uint32_t, uint32_t)>(&LuaLoadFile)>(table,
                                                                                             image::kLuaLoadFile);
  RegisterEntry<static_cast<int32_t (*)(rex::PPCContext&, uint32_t, uint32_t)>(&LuaDoFile)>(table,
                                                                                           image::kLuaDoFile);
}

}  // namespace zt::guest::script

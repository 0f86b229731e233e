/*
 * Fills elements in console memory from the Lua description table at the top of a script's stack.
 * The three public readers take a whole element, one texture-coordinate set or one transform step;
 * each packs its target and keys into a ConfigCall, and RunReader runs the matching body under
 * guard with scratch words. The bodies read fields by name from whatever table is on top, so a
 * nested table is pushed before its fields are read and popped afterwards. Tracks and steps are
 * appended behind the counts kept in the element, while the other fields are overwritten.
 */
#include "game/guest/ui/element_config.h"

#include <cstddef>
#include <cstdint>

#include "game/guest/image_data_ui.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

using script::GetTableBoolField;
using script::GetTableFloatField;
using script::GetTableNumberField;
using script::GetTableStringField;
using script::PushTableField;

// Every key of a description, copied out of the image before Lua is
// entered.
struct ConfigKeys {
  // LoadConfigKeys fills these members by position, so a key added, removed or moved here needs
  // the same change there.
  TableKey x, y, z, width, height, anchor, uv, uv_list, colour, tracks, steps;
  TableKey tex_id, tex_u, tex_v, tex_width, tex_height;
  TableKey mode, limit, start, reset;
  TableKey kind, condition, duration, track, from[3], to[3], from_colour, to_colour;
};

ConfigKeys LoadConfigKeys(const rex::Memory& m) {
  using namespace image;
  // The values follow the declaration order of ConfigKeys, with one braced group each for the
  // `from` and `to` arrays. Two neighbours swapped by mistake would still compile and read the
  // wrong field. The step's `kind` is looked up with kElementTypeKey.
  return {KeyOf(m, kElementKeyX),        KeyOf(m, kElementKeyY),        KeyOf(m, kElementKeyZ),
          KeyOf(m, kElementKeyWidth),    KeyOf(m, kElementKeyHeight),   KeyOf(m, kElementKeyAnchor),
          KeyOf(m, kElementKeyUv),       KeyOf(m, kElementKeyUvList),   KeyOf(m, kElementKeyColour),
          KeyOf(m, kElementKeyTracks),   KeyOf(m, kElementKeySteps),    KeyOf(m, kTextureKeyId),
          KeyOf(m, kTextureKeyU),        KeyOf(m, kTextureKeyV),        KeyOf(m, kTextureKeyWidth),
          KeyOf(m, kTextureKeyHeight),   KeyOf(m, kTrackKeyMode),       KeyOf(m, kTrackKeyLimit),
          KeyOf(m, kTrackKeyStart),      KeyOf(m, kTrackKeyReset),      KeyOf(m, kElementTypeKey),
          KeyOf(m, kStepKeyCondition),   KeyOf(m, kStepKeyDuration),    KeyOf(m, kStepKeyTrack),
          {KeyOf(m, kStepKeyFromX), KeyOf(m, kStepKeyFromY), KeyOf(m, kStepKeyFromZ)},
          {KeyOf(m, kStepKeyToX), KeyOf(m, kStepKeyToY), KeyOf(m, kStepKeyToZ)},
          KeyOf(m, kStepKeyFromColour),  KeyOf(m, kStepKeyToColour)};
}

// Scratch words in console memory for the glue's results, on the guest
// stack: the caller restores r1 (after a Lua error the enclosing entry does).
constexpr uint32_t kScratchSize = 16;

// What a body needs, carried through the guarded call as its untyped data pointer. `scratch` is 0
// until RunReader sets it and is valid only while the body runs.
struct ConfigCall {
  rex::PPCContext* ctx;
  uint32_t state;
  uint32_t target;  // the element, or a texture-coordinate set
  ConfigKeys keys;
  float angle_factor;
  float track_length;
  uint32_t scratch;
};

ConfigCall MakeCall(rex::PPCContext& ctx, uint32_t state, uint32_t target) {
  const rex::Memory& m = *ctx.memory;
  return {&ctx, state, target, LoadConfigKeys(m), image::Read(m, image::kStepAngleFactor),
          image::Read(m, image::kStepDefaultTrackLength), 0};
}

// Runs `body` on the table at the stack top with scratch words.
void RunReader(ConfigCall& call, script::ProtectedBody body, const char* what) {
  rex::PPCContext& ctx = *call.ctx;
  lua_State* L = script::StateAt(*ctx.memory, call.state);
  // With no Lua state behind the address the body does not run, and the target keeps what it held.
  if (L == nullptr) return;
  // r1 is saved before the block is pushed and put back after the body, which releases the scratch
  // words.
  uint64_t r1 = ctx.r[1];
  call.scratch = script::PushGuestBlock(ctx, kScratchSize);
  script::RunGuarded(ctx, L, body, &call, what);
  ctx.r[1] = r1;
}

// The glue writes its result to console memory, so the number passes through the first scratch
// word. Anything kept in that word is lost.
int32_t ReadInteger(const ConfigCall& c, const TableKey& key) {
  GetTableNumberField(*c.ctx, c.state, key.text, c.scratch);
  return c.ctx->memory->Read<int32_t>(c.scratch);
}

// `out` is a console address: a field of the target or a scratch word.
void ReadFloat(const ConfigCall& c, const TableKey& key, uint32_t out) {
  GetTableFloatField(*c.ctx, c.state, key.text, out);
}

// The text's console address; valid until the next such read.
uint32_t ReadText(const ConfigCall& c, const TableKey& key) {
  GetTableStringField(*c.ctx, c.state, key.text, c.scratch);
  return c.ctx->memory->Read<uint32_t>(c.scratch);
}

// Pushes t[key] of the table at the stack top (metamethods apply).
void PushField(lua_State* L, const TableKey& key) {
  lua_pushstring(L, key.text);
  lua_gettable(L, -2);
}

// The set at c.target from the table at the stack top.
void ReadUvSet(const ConfigCall& c, uint32_t set) {
  rex::Memory& m = *c.ctx->memory;
  // The texture id is read before the floats, because ReadInteger uses the first scratch word,
  // where `u` goes next.
  m.Write<int32_t>(set + offsetof(ElementUvSet, texture), ReadInteger(c, c.keys.tex_id));
  ReadFloat(c, c.keys.tex_u, c.scratch);
  ReadFloat(c, c.keys.tex_v, c.scratch + 4);
  ReadFloat(c, c.keys.tex_width, c.scratch + 8);
  ReadFloat(c, c.keys.tex_height, c.scratch + 12);
  float u = m.Read<float>(c.scratch), v = m.Read<float>(c.scratch + 4);
  float right = u + m.Read<float>(c.scratch + 8), bottom = v + m.Read<float>(c.scratch + 12);
  // Corners run round the rectangle from (u, v). With u 0.25, v 0.5, width 0.5 and height 0.25
  // they are (0.25, 0.5), (0.75, 0.5), (0.75, 0.75) and (0.25, 0.75).
  const float corners[4][2] = {{u, v}, {right, v}, {right, bottom}, {u, bottom}};
  m.Write<uint8_t>(set + offsetof(ElementUvSet, used), 1);
  for (uint32_t k = 0; k < 4; ++k) {
    m.Write<float>(set + offsetof(ElementUvSet, uv) + 8 * k, corners[k][0]);
    m.Write<float>(set + offsetof(ElementUvSet, uv) + 8 * k + 4, corners[k][1]);
  }
}

void UvSetBody(lua_State*, void* data) {
  auto& c = *static_cast<ConfigCall*>(data);
  ReadUvSet(c, c.target);
}

// A new track from the description at the stack top.
void ReadTrack(const ConfigCall& c, uint32_t element) {
  rex::Memory& m = *c.ctx->memory;
  uint8_t count = m.Read<uint8_t>(element + offsetof(UiElement, trackCount));
  uint32_t track = element + offsetof(UiElement, tracks) + sizeof(ElementTrack) * count;
  m.Write<int32_t>(track + offsetof(ElementTrack, mode), ReadInteger(c, c.keys.mode));
  ReadFloat(c, c.keys.limit, track + offsetof(ElementTrack, limit));
  ReadFloat(c, c.keys.start, track + offsetof(ElementTrack, start));
  // The clock begins at its start value, the same one ResetElementTracks returns it to.
  m.Write<float>(track + offsetof(ElementTrack, value), m.Read<float>(track + offsetof(ElementTrack, start)));
  m.Write<uint8_t>(track + offsetof(ElementTrack, forwards), 1);
  // Only a boolean under the key is taken; when it is absent or of another type the track can be
  // reset.
  if (PushTableField(*c.ctx, c.state, c.keys.reset.text) == LUA_TBOOLEAN) {
    GetTableBoolField(*c.ctx, c.state, c.keys.reset.text, track + offsetof(ElementTrack, resettable));
  } else {
    m.Write<uint8_t>(track + offsetof(ElementTrack, resettable), 1);
  }
  // The count is raised last, so a track whose reading was broken off by a Lua error is not
  // counted.
  m.Write<uint8_t>(element + offsetof(UiElement, trackCount), uint8_t(count + 1));
}

// Appends one step from the entry at the stack top; with no track yet the
// element gets a clamp track of the default length.
void ReadStep(lua_State* L, const ConfigCall& c, uint32_t element) {
  if (lua_type(L, -1) != LUA_TTABLE) return;
  rex::Memory& m = *c.ctx->memory;
  uint8_t count = m.Read<uint8_t>(element + offsetof(UiElement, stepCount));
  // Steps beyond the capacity are dropped without an error.
  if (count >= kElementStepCapacity) return;
  uint32_t step = element + offsetof(UiElement, steps) + sizeof(TransformStep) * count;
  int32_t kind = ReadInteger(c, c.keys.kind);
  m.Write<int32_t>(step + offsetof(TransformStep, kind), kind);
  m.Write<int32_t>(step + offsetof(TransformStep, condition), ReadInteger(c, c.keys.condition));
  ReadFloat(c, c.keys.start, step + offsetof(TransformStep, startTime));
  ReadFloat(c, c.keys.duration, step + offsetof(TransformStep, duration));
  // The index is cut to a byte: -1 becomes 255, which UpdateElementTransform skips because no
  // element has that many tracks.
  m.Write<uint8_t>(step + offsetof(TransformStep, track), uint8_t(ReadInteger(c, c.keys.track)));
  uint32_t from = step + offsetof(TransformStep, from), to = step + offsetof(TransformStep, to);
  switch (kind) {
    case 0: case 1: case 4: case 5: case 6: case 7: {
      // Kind 7 moves a texture coordinate and has only two components, so its third pair is not
      // written.
      uint32_t axes = kind == 7 ? 2 : 3;
      for (uint32_t i = 0; i < axes; ++i) {
        ReadFloat(c, c.keys.from[i], from + 4 * i);
        ReadFloat(c, c.keys.to[i], to + 4 * i);
      }
      if (kind == 5) {
        // Converts all six angles in one run, which relies on `to` lying directly behind `from` in
        // the step.
        for (uint32_t i = 0; i < 6; ++i) m.Write<float>(from + 4 * i, m.Read<float>(from + 4 * i) * c.angle_factor);
      }
      break;
    }
    case 2:
      // Each text is parsed before the next one is read, since the next read may invalidate its
      // address.
      ParseColourText(*c.ctx, step + offsetof(TransformStep, startColour), ReadText(c, c.keys.from_colour));
      ParseColourText(*c.ctx, step + offsetof(TransformStep, endColour), ReadText(c, c.keys.to_colour));
      break;
    case 3:
      // Kind 3 uses the colour keys too, but as plain numbers: the start and end alpha, kept in
      // the first component.
      ReadFloat(c, c.keys.from_colour, from);
      ReadFloat(c, c.keys.to_colour, to);
      break;
    default:
      break;
  }
  m.Write<uint8_t>(element + offsetof(UiElement, stepCount), uint8_t(count + 1));
  // Without a track the step would be skipped on every update. The default goes into slot 0, so it
  // serves steps whose track index is 0. Described tracks must therefore be read before the steps,
  // or this one would take the first slot.
  if (m.Read<uint8_t>(element + offsetof(UiElement, trackCount)) == 0) {
    uint32_t track = element + offsetof(UiElement, tracks);
    m.Write<float>(track + offsetof(ElementTrack, value), 0.0f);
    m.Write<float>(track + offsetof(ElementTrack, limit), c.track_length);
    m.Write<float>(track + offsetof(ElementTrack, start), 0.0f);
    m.Write<uint8_t>(track + offsetof(ElementTrack, forwards), 1);
    m.Write<uint8_t>(track + offsetof(ElementTrack, resettable), 1);
    m.Write<int32_t>(track + offsetof(ElementTrack, mode), kTrackClamp);
    m.Write<uint8_t>(element + offsetof(UiElement, trackCount), 1);
  }
}

void StepBody(lua_State* L, void* data) {
  auto& c = *static_cast<ConfigCall*>(data);
  ReadStep(L, c, c.target);
}

// Calls `read` on each of the first `limit` entries of the list under
// `key`, when it is a table.
template <typename Read>
void ForEachListEntry(lua_State* L, const ConfigCall& c, const TableKey& key, size_t limit, Read read) {
  // PushTableField serves here as a test of the type; PushField then fetches the list itself for
  // the loop.
  if (PushTableField(*c.ctx, c.state, key.text) != LUA_TTABLE) return;
  PushField(L, key);
  size_t n = lua_objlen(L, -1);
  // Lua counts from 1, while `read` gets an index from 0. `read` finds the entry at the stack top
  // and must leave the stack as it found it, because the settop below pops exactly one value.
  for (size_t i = 1; i <= n && i <= limit; ++i) {
    lua_rawgeti(L, -1, int(i));
    read(i - 1);
    lua_settop(L, -2);
  }
  lua_settop(L, -2);
}

void ElementBody(lua_State* L, void* data) {
  auto& c = *static_cast<ConfigCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  rex::Memory& m = *ctx.memory;
  uint32_t e = c.target;
  uint32_t position = e + offsetof(UiElement, position);
  ReadFloat(c, c.keys.x, position);
  ReadFloat(c, c.keys.y, position + 4);
  // z is optional: anything but a number gives 0, where x and y are read without a test.
  if (PushTableField(ctx, c.state, c.keys.z.text) == LUA_TNUMBER) {
    ReadFloat(c, c.keys.z, position + 8);
  } else {
    m.Write<float>(position + 8, 0.0f);
  }
  // `home` keeps the described position, which steps of kind 0 later overwrite in `position`.
  for (uint32_t i = 0; i < 3; ++i) {
    m.Write<float>(e + offsetof(UiElement, home) + 4 * i, m.Read<float>(position + 4 * i));
  }
  uint32_t size = e + offsetof(UiElement, size);
  ReadFloat(c, c.keys.width, size);
  ReadFloat(c, c.keys.height, size + 4);
  m.Write<float>(size + 8, 0.0f);
  m.Write<int32_t>(e + offsetof(UiElement, anchor), ReadInteger(c, c.keys.anchor));

  // Texture coordinates: the single description, else the list; the
  // element has room for two sets and later entries are ignored.
  uint32_t sets = e + offsetof(UiElement, uvSets);
  if (PushTableField(ctx, c.state, c.keys.uv.text) == LUA_TTABLE) {
    PushField(L, c.keys.uv);
    ReadUvSet(c, sets);
    // Pops the set's table so that the reads below look in the element's description again.
    lua_settop(L, -2);
  } else {
    ForEachListEntry(L, c, c.keys.uv_list, 2, [&](size_t i) { ReadUvSet(c, sets + sizeof(ElementUvSet) * i); });
  }

  // Without a text under the key the four colours keep their earlier values.
  if (PushTableField(ctx, c.state, c.keys.colour.text) == LUA_TSTRING) {
    ParseColourWrapper(ctx, e + offsetof(UiElement, colours), ReadText(c, c.keys.colour));
  }
  ReadTableVec3(ctx, e + offsetof(UiElement, textureFlags), c.state);

  ForEachListEntry(L, c, c.keys.tracks, SIZE_MAX, [&](size_t) {
    // ReadTrack does not check for room, so the test is made here for each entry; entries that are
    // not tables are passed over.
    if (lua_type(L, -1) == LUA_TTABLE && m.Read<uint8_t>(e + offsetof(UiElement, trackCount)) < kElementTrackCapacity) {
      ReadTrack(c, e);
    }
  });
  ForEachListEntry(L, c, c.keys.steps, SIZE_MAX, [&](size_t) { ReadStep(L, c, e); });
}

bool IsEmptyText(const rex::Memory& m, uint32_t text) { return text == 0 || m.Read<uint8_t>(text) == 0; }

}  // namespace

void ConfigureElementFromTable(rex::PPCContext& ctx, uint32_t element, uint32_t state, int32_t type) {
  // The type is stored outside the guarded call, so it is set even when the description cannot be
  // read.
  ctx.memory->Write<int32_t>(element + offsetof(UiElement, type), type);
  ConfigCall call = MakeCall(ctx, state, element);
  RunReader(call, &ElementBody, "an element description");
}

// `record` is the address of a single texture-coordinate set, not of an element.
void ReadElementParamsFromTable(rex::PPCContext& ctx, uint32_t record, uint32_t state) {
  ConfigCall call = MakeCall(ctx, state, record);
  RunReader(call, &UvSetBody, "a texture-coordinate description");
}

void ReadElementStyleFromTable(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  ConfigCall call = MakeCall(ctx, state, element);
  RunReader(call, &StepBody, "a transform step description");
}

void ParseColourText(rex::PPCContext& ctx, uint32_t out, uint32_t text) {
  if (IsEmptyText(*ctx.memory, text)) return;
  ColourNumbers c = ScanColourText(*ctx.memory, text);
  // The first number goes to byte 0, the byte that steps of kind 3 treat as alpha.
  for (uint32_t i = 0; i < 4; ++i) ctx.memory->Write<uint8_t>(out + i, uint8_t(c.n[i]));
}

// An empty or absent text leaves the four colours as they were.
void ParseColourWrapper(rex::PPCContext& ctx, uint32_t out, uint32_t text) {
  // Tested here as well, because ParseColourText would write nothing and the copy below would
  // still spread the old first colour over the other three.
  if (IsEmptyText(*ctx.memory, text)) return;
  ParseColourText(ctx, out, text);
  uint32_t colour = ctx.memory->Read<uint32_t>(out);
  for (uint32_t k = 1; k < 4; ++k) ctx.memory->Write<uint32_t>(out + 4 * k, colour);
}

void RegisterUiConfigEntries(rex::FunctionTable&) {}

}  // namespace zt::guest::ui

/*
 * Loads point lists from spline text files into guest memory and answers where a path is at a
 * time, at an index or nearest to a position. LoadSongPath frees the old arrays, then has
 * LoadSplineFile read the main file and, if asked, the two lead files whose names LoadLeadFile
 * builds. The queries read those arrays through the shared SongPath record, so a path must be
 * loaded first. A path without points gives the rest point instead.
 */
#include "game/guest/scene/song_paths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "console/crt/runtime_library.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/ui/data_file.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::scene {
namespace {

constexpr uint32_t kPointSize = 12;
// One byte of the buffer is kept for the closing NUL.
constexpr uint32_t kFieldBuffer = 255;     // a field keeps at most 254 characters
constexpr uint32_t kNameBuffer = 1024;     // lead file names: bounded to 1023 characters
// Also the one file size that cannot be loaded: size + 1 would wrap to 0.
constexpr uint32_t kNoPoint = 0xFFFFFFFF;  // a point count no array can hold

// A carriage return is not a separator, so in a file with CR LF line ends it stays in the last
// field of its line.
bool IsSeparator(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == 0; }

// Walks the text (size bytes, then a NUL) field by field into at most
// `capacity` points at `points`.
void ParseSplineText(rex::PPCContext& ctx, uint32_t text, uint32_t size, uint32_t points, uint32_t capacity) {
  const rex::Memory& m = *ctx.memory;
  const float scale_xy = image::Read(m, image::kSplineScaleXY);
  const float scale_z = image::Read(m, image::kSplineScaleZ);
  const uint8_t* bytes = m.Translate(text, size + 1);
  rex::StackScope field(ctx, kFieldBuffer);
  uint32_t point = 0, component = 0;
  // Every separator ends a field, even an empty one. With two spaces in "1  2 3" the fields are
  // "1", "", "2", "3": the empty field takes component 1, "2" becomes component 2, and "3" is
  // dropped as a fourth.
  for (uint32_t pos = 0; pos < size;) {
    uint32_t end = pos;
    while (!IsSeparator(bytes[end])) ++end;  // the NUL after the text ends every field
    // An overlong field is cut to 254 characters for the conversion, but pos still moves past the
    // whole field.
    uint32_t length = std::min(end - pos, kFieldBuffer - 1);
    m.WriteBytes(field.address(), bytes + pos, length);
    m.Write<uint8_t>(field.address() + length, 0);
    // Surplus fields on a line are ignored, and so is text after the last newline: its point index
    // equals capacity, because the caller counts newlines.
    if (point < capacity && component < 3) {
      float value = float(console::CrtAtof(ctx, field.address()));
      uint32_t at = points + kPointSize * point + 4 * component;
      m.Write<float>(at, value * (component == 2 ? scale_z : scale_xy));
    }
    // A line with too few fields leaves its other components at the zeros LoadSplineFile filled
    // in.
    if (bytes[end] == '\n') {
      ++point;
      component = 0;
    } else {
      ++component;
    }
    // Steps over the separator. At the closing NUL this gives size + 1, which ends the loop and
    // cannot wrap, since a size of 0xFFFFFFFF is refused beforehand.
    pos = end + 1;
  }
}

// The path's point at a resolved index of one of its arrays.
struct PathView {
  uint32_t points, count, lead_in, lead_in_count, lead_out, lead_out_count;
};

PathView ViewOf(const SongPath& p) {
  return {p.points, p.pointCount, p.leadIn, p.leadInCount, p.leadOut, p.leadOutCount};
}

// Passes the path's own closedLoop byte on, so a lead file whose first and last x agree sets that
// flag too.
uint32_t LoadLeadFile(rex::PPCContext& ctx, uint32_t path, uint32_t name, const std::string& suffix,
                      uint32_t array_field, uint32_t count_field) {
  const rex::Memory& m = *ctx.memory;
  rex::StackScope buffer(ctx, kNameBuffer);
  // The name less its last four characters (the ".spl"), then the suffix,
  // bounded to the buffer.
  std::string base = m.ReadCString(name, kNameBuffer - 1);
  // "cam.spl" with the suffix "_In.spl" becomes "cam_In.spl". A name under four characters becomes
  // empty, as the subtraction would otherwise wrap.
  base.resize(base.size() >= 4 ? base.size() - 4 : 0);
  std::string lead = (base + suffix).substr(0, kNameBuffer - 1);
  m.WriteCString(buffer.address(), lead);
  return LoadSplineFile(ctx, path + uint32_t(offsetof(SongPath, closedLoop)), buffer.address(), path + array_field,
                        path + count_field);
}

}  // namespace

// Reads the whole file into a temporary text, counts its newlines to size the array, then parses.
// Each way out destroys the file object, and the text is deleted on each way out after its
// allocation. A file without a newline still loads, as a path of zero points.
uint32_t LoadSplineFile(rex::PPCContext& ctx, uint32_t closed, uint32_t name, uint32_t array_out,
                        uint32_t count_out) {
  rex::StackRecord<ui::DataFile> file(ctx);
  ui::DataFileInit(ctx, file.address(), true);
  // Neither output is written when the open fails, so the caller's array and count keep their
  // former values.
  if (!ui::FileOpenForRead(ctx, file.address(), name)) {
    ui::FileObjectDestroy(ctx, file.address());
    return 0;
  }
  const rex::Memory& m = *ctx.memory;
  const uint32_t size = file->size;
  // Ends a load with both outputs at zero. It does not know the text buffer, so a caller that has
  // allocated one deletes it first.
  auto refuse = [&](const char* why) {
    REX_CORE_WARN("Spline file {} refused: {}", m.ReadCString(name, kNameBuffer - 1), why);
    m.Write<uint32_t>(count_out, 0);
    m.Write<uint32_t>(array_out, 0);
    ui::FileObjectDestroy(ctx, file.address());
    return 0u;
  };
  if (size == kNoPoint) return refuse("its size cannot be held");
  uint32_t text = console::OperatorNew(ctx, size + 1);
  ui::FileRead(ctx, file.address(), text, size);
  uint32_t read = file->position;
  ui::FileClose(ctx, file.address());
  if (read != size) {
    console::OperatorDelete(ctx, text);
    return refuse("fewer bytes were read than its size");
  }
  // This NUL lets the field scan run without a bounds check.
  m.Write<uint8_t>(text + size, 0);

  const uint8_t* bytes = m.Translate(text, size + 1);
  // One point for each newline; a last line without one is not counted.
  const uint32_t n = uint32_t(std::count(bytes, bytes + size, uint8_t('\n')));
  // The limit is (4294967295 - 15) / 12 = 357913940 points, so n * kPointSize stays at or below
  // 4294967280 and cannot wrap to a small allocation.
  if (n > (kNoPoint - 15) / kPointSize) {
    console::OperatorDelete(ctx, text);
    return refuse("its point count cannot be held");
  }
  m.Write<uint32_t>(count_out, n);
  uint32_t points = console::OperatorNewArray(ctx, n * kPointSize);
  const float zero = image::Read(m, image::kConstZero);
  // Filled before parsing, since short or blank lines write fewer than three components.
  for (uint32_t i = 0; i < 3 * n; ++i) m.Write<float>(points + 4 * i, zero);
  ParseSplineText(ctx, text, size, points, n);

  if (n > 0) {
    // Only the x components are compared, so a single point counts as closed. A mismatch leaves
    // the flag as it was rather than clearing it.
    float first = m.Read<float>(points);
    float last = m.Read<float>(points + kPointSize * (n - 1));
    if (first == last) m.Write<uint8_t>(closed, 1);
  }
  console::OperatorDelete(ctx, text);
  m.Write<uint32_t>(array_out, points);
  ui::FileObjectDestroy(ctx, file.address());
  return 1;
}

uint32_t LoadSongPath(rex::PPCContext& ctx, uint32_t path, uint32_t name, uint32_t /*unused*/, uint32_t with_lead,
                      float duration) {
  const rex::Memory& m = *ctx.memory;
  m.View<SongPath>(path)->duration = duration;
  // Each pointer is zeroed after its delete, so a failed load cannot leave a freed address behind.
  // The counts are not cleared here, which is why the queries test the pointer as well as the
  // count.
  for (uint32_t field : {offsetof(SongPath, points), offsetof(SongPath, leadIn), offsetof(SongPath, leadOut)}) {
    uint32_t array = m.Read<uint32_t>(path + field);
    if (array != 0) console::OperatorDeleteArray(ctx, array);
    m.Write<uint32_t>(path + field, 0);
  }
  uint32_t loaded = LoadSplineFile(ctx, path + uint32_t(offsetof(SongPath, closedLoop)), name,
                                   path + uint32_t(offsetof(SongPath, points)),
                                   path + uint32_t(offsetof(SongPath, pointCount)));
  // Only the low byte of the flag counts. The &= does not short-circuit, so both lead files are
  // tried even after an earlier failure.
  if (uint8_t(with_lead) != 0) {
    loaded &= LoadLeadFile(ctx, path, name, image::Read(m, image::kLeadInSuffix), offsetof(SongPath, leadIn),
                           offsetof(SongPath, leadInCount));
    loaded &= LoadLeadFile(ctx, path, name, image::Read(m, image::kLeadOutSuffix), offsetof(SongPath, leadOut),
                           offsetof(SongPath, leadOutCount));
  }
  return loaded;
}

// All empty paths share this one address. The zeros are written again on each call, so a caller
// that wrote through the address does not alter the next answer.
uint32_t PathRestPoint(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t rest = image::Read(image::kPathRestPoint);
  const float zero = image::Read(m, image::kConstZero);
  for (uint32_t i = 0; i < 3; ++i) m.Write<float>(rest + 4 * i, zero);
  return rest;
}

// Turns the time into a position q counted in points, splits it into index i and fraction u, then
// blends neighbouring points. With 5 points and a duration of 8 a segment lasts 2, so time 5 gives
// q = 2.5, i = 2 and u = 0.5.
uint32_t EvaluatePath(rex::PPCContext& ctx, uint32_t out, uint32_t path, uint32_t /*unused*/, uint32_t wrap,
                      uint32_t linear, float time) {
  const rex::Memory& m = *ctx.memory;
  PathView p = ViewOf(*m.View<SongPath>(path));
  const float duration = m.View<SongPath>(path)->duration;
  bool wrapped = uint8_t(wrap) != 0;
  // Both lead arrays are needed to run past the ends; if either is absent the path is treated as a
  // loop.
  if (!wrapped && (p.lead_in == 0 || p.lead_out == 0)) {
    core::DebugPrint(ctx, image::kDbgPathWithoutLeads);
    wrapped = true;
  }
  const uint32_t n = p.count;
  if (n == 0 || p.points == 0) {
    Vector3Copy(ctx, out, PathRestPoint(ctx));
    return out;
  }
  const float zero = image::Read(m, image::kConstZero);
  const int64_t last = int64_t(n) - 1;
  // A single point divides by zero: a positive duration gives an infinite segment and q = 0 for a
  // finite time. The last == 0 cases below handle that path.
  const float segment = duration / float(n - 1);
  float q = time / segment;
  if (uint8_t(linear) == 0) {
    if (!wrapped) {
      // Far enough past either end all four points are the last lead point,
      // and the curve is that point: stop there, before u grows without bound.
      q = std::clamp(q, -float(int64_t(p.lead_in_count) + 2), float(last + int64_t(p.lead_out_count) + 1));
    } else if (last > 0 && !(q >= -float(last) && q < 2.0f * float(last))) {
      // More than a turn away: the same place on the loop.
      q = std::fmod(q, float(last));
      // fmod keeps the sign of q: with last = 4, q = -9 gives -1, which becomes 3.
      if (q < 0.0f) q += float(last);
    }
  }
  // Held in 64 bits so that i - 1 and i + 2 cannot overflow at the 32-bit extremes.
  int64_t i = rex::SaturateToInt32(q);
  // Makes i the point before q on the negative side: q = -1.5 converts to -1, becomes -2, and u is
  // 0.5. A whole negative q gets u = 1.
  if (q < zero) i -= 1;
  float u = q - float(i);
  auto main_point = [&](int64_t j) { return LoadVector(m, p.points + kPointSize * uint32_t(j)); };

  Vec3 out_value;
  // The linear form uses neither the lead points nor the wrap mode.
  if (uint8_t(linear) != 0) {
    // Points i and i + 1; before the start the first point, past the end the last.
    int64_t a = i;
    if (a < 0 || last == 0) {
      a = 0;
      u = 0.0f;
    } else if (a >= last) {
      // The last segment at its far end: with 5 points, a = 3 and u = 1 give point 4.
      a = last - 1;
      u = 1.0f;
    }
    Vec3 P = main_point(a), Q = main_point(std::min(a + 1, last));
    out_value = {P.x + (Q.x - P.x) * u, P.y + (Q.y - P.y) * u, P.z + (Q.z - P.z) * u};
  } else {
    // Maps any index to a stored point, so the four neighbours can be asked for without range
    // checks.
    auto fetch = [&](int64_t j) -> Vec3 {
      if (wrapped) {
        // The loop has n - 1 distinct points; a time past one turn keeps looping.
        if (last == 0) return main_point(0);
        // One turn is corrected by a single addition or subtraction, anything further by the
        // remainder. With last = 4, -1 gives 3, 5 gives 1, and -10 gives -6 and then 2.
        if (j < 0) j += last;
        if (j >= last) j -= last;
        if (j < 0 || j >= last) j = ((j % last) + last) % last;
        return main_point(j);
      }
      // Lead-in points run backwards from the start, and entry 0 is used only when it is the sole
      // one. With 3 entries, -1 gives entry 1, and -2 and below give entry 2.
      if (j < 0) {
        if (p.lead_in_count == 0) return main_point(0);
        int64_t k = std::min<int64_t>(-j, int64_t(p.lead_in_count) - 1);
        return LoadVector(m, p.lead_in + kPointSize * uint32_t(k));
      }
      // Lead-out entry 0 takes the place of the last main point, which is read only when the
      // lead-out is empty.
      if (j < last) return main_point(j);
      if (p.lead_out_count == 0) return main_point(last);
      int64_t k = std::min<int64_t>(j - last, int64_t(p.lead_out_count) - 1);
      return LoadVector(m, p.lead_out + kPointSize * uint32_t(k));
    };
    const Vec3 A = fetch(i - 1), B = fetch(i), C = fetch(i + 1), D = fetch(i + 2);
    const float ka = image::Read(m, image::kPathBasisKa), kb = image::Read(m, image::kPathBasisKb);
    const float kc = image::Read(m, image::kPathBasisKc), kd = image::Read(m, image::kPathBasisKd);
    const float ke = image::Read(m, image::kPathBasisKe);
    const float u2 = u * u, u3 = u2 * u;
    auto curve = [&](float a, float b, float c, float d) {
      // At u = 0 only ke * kb * b remains, so a segment starts from B alone, while A and C set its
      // slope there.
      float c2 = kb * a - ka * b + kd * c - d;
      float c3 = -a + kc * b - kc * c + d;
      return ke * (kb * b + (c - a) * u + c2 * u2 + c3 * u3);
    };
    out_value = {curve(A.x, B.x, C.x, D.x), curve(A.y, B.y, C.y, D.y), curve(A.z, B.z, C.z, D.z)};
  }
  StoreVector(m, out, out_value);
  return out;
}

// Gives an address inside the path's own array, not a copy, so it is good only until LoadSongPath
// frees that array. With 5 points, index -3 gives point 0 and index 9 gives point 4.
uint32_t PathPointAt(rex::PPCContext& ctx, uint32_t path, int32_t index) {
  const SongPath* p = ctx.memory->View<SongPath>(path);
  const int64_t n = p->pointCount;
  if (n == 0 || p->points == 0) return PathRestPoint(ctx);
  int64_t k = index <= 0 ? 0 : std::min<int64_t>(index, n - 1);
  return p->points + kPointSize * uint32_t(k);
}

uint32_t FindNearestPathPoint(rex::PPCContext& ctx, uint32_t path, uint32_t position) {
  const rex::Memory& m = *ctx.memory;
  const SongPath* p = m.View<SongPath>(path);
  const uint32_t n = p->pointCount, points = p->points;
  if (n == 0 || points == 0) return PathRestPoint(ctx);
  const Vec3 at = LoadVector(m, position);
  // Compared with squared distances, so a point whose squared distance is not below this start
  // value cannot be chosen.
  float best = image::Read(m, image::kNearestPointStart);
  uint32_t best_index = 0;  // when no distance is below the start: the first point
  for (uint32_t k = 0; k < n; ++k) {
    Vec3 v = LoadVector(m, points + kPointSize * k);
    float dx = v.x - at.x, dy = v.y - at.y, dz = v.z - at.z;
    // dz * dz is rounded first and the other two squares are fused onto it. Another order can
    // change the last bit, and with it the choice between nearly equal points.
    float d = std::fma(dy, dy, std::fma(dx, dx, dz * dz));
    if (d < best) {
      best = d;
      best_index = k;
    }
  }
  return points + kPointSize * best_index;
}

void RegisterSongPathFunctions(rex::FunctionTable& table) {
  RegisterEntry<&LoadSongPath>(table, image::kLoadSongPath);
  RegisterEntry<&EvaluatePath>(table, image::kEvaluatePath);
  RegisterEntry<&LoadSplineFile>(table, image::kLoadSplineFileEntry);
  RegisterEntry<&PathPointAt>(table, image::kPathPointAtEntry);
  RegisterEntry<&FindNearestPathPoint>(table, image::kFindNearestPathPointEntry);
}

}  // namespace zt::guest::scene

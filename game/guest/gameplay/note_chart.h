#pragma once
// The note chart: a TAB / CR LF text file read whole into a TextTable of
// cell strings, its four header values and the meaning of a note row.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// Frees what `table` holds, then reads and splits the file at `path`.
// False when the file cannot be read or its cells cannot be held (the
// table then holds nothing).
bool LoadTextTable(rex::PPCContext& ctx, uint32_t table, uint32_t path);
// Frees the text, every cell and the cell array; the counts stay.
void FreeTextTable(rex::PPCContext& ctx, uint32_t table);
// The address of cell (row, column), 0 when absent.
uint32_t TextTableCell(rex::PPCContext& ctx, uint32_t table, int32_t row, int32_t column);

// Sets the chart globals from header rows 1..4 whose keys match.
void ReadChartHeader(rex::PPCContext& ctx, uint32_t table);
// A beat number as song seconds (tempo and offset of the chart globals).
float BeatToSeconds(rex::PPCContext& ctx, float beat);

// How a row names its launch point (column 6).
enum class LaunchForm : uint8_t { kAbsent, kEmpty, kNearest, kIndex };

struct NoteRow {
  float hitTime = 0;
  float launchTime = 0;  // the far-time sentinel without a launch beat
  int32_t lane = 0;
  int32_t flags = 0;
  int32_t effectKind = -1;
  int32_t buttonValue = -1;
  int32_t burstValue = -1;
  LaunchForm launchForm = LaunchForm::kAbsent;
  int32_t launchIndex = 0;  // atoi of column 6 (kIndex)
  int32_t zoomValue = -1;
};
// Reads note row `row`; false when the row gives no note (no hit beat).
bool ReadNoteRow(rex::PPCContext& ctx, uint32_t table, int32_t row, NoteRow& note);

}  // namespace zt::guest::gameplay

#pragma once
// Track lengths and tempos on the song lists: after the game draws a
// track's title, its length ("m:ss") is drawn to the left and its tempo
// times the scroll speed to the right, from the track's easy note chart.
#include <filesystem>
#include <istream>
#include <map>
#include <string>

namespace ztr {

// What a chart gives for the song lists.
struct SongInfo {
  std::string length;  // "m:ss"; empty when unknown
  double tempo = 0;    // beats per minute; 0 when unknown
};

// Reads "SongBPM" and "SongLength" from the first 12 lines of a chart; a
// line is read up to a bound, so a file without line ends stays cheap.
SongInfo ReadChartInfo(std::istream& chart);

// The chart key of a title: lower case, cut before its first full stop.
std::string ChartKey(std::string_view title);

// Tells the module which interface script the game loads (the name without
// an "orig:" prefix); leaderboard screens show titles only. Null: nothing.
void SongLengthNoteUiScript(const char* name);

namespace internal {
// Forgets the folders, charts and cached texts (tests).
void ResetSongLength();
// Uses `folder` as the game's content folder instead of searching (tests).
void SetSongContentFolder(std::filesystem::path folder);
}  // namespace internal

}  // namespace ztr

#pragma once
// The synthetic game copy's song: the base catalogue (contents.txt in the
// base content folder) with one pack (id 0) holding one track (id 0, score
// row 0), and the track's files named as the game builds them from the
// track's music file: a note chart per level, the camera, target and
// launch paths, and the music.
//
// The song lasts 15 s. Its notes fall from 1 s to 13 s: level 0 one every
// 0.5 s, all of button A; level 1 the same times with A, B, X and Y in
// turn; level 2 one every 0.25 s with A, B, X and Y in turn. Every note is
// a firework of one kind, launched 1 s before its hit from the launch
// point nearest to its target. The camera stands still and looks ahead at
// the city's facade, before which every rocket bursts, so that two runs show
// the same view at the same song time and the fireworks light the city in
// it. The music is silence, played once.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/spline_file_writer.h"

namespace zt::tools {

// The track's music file in the base content folder; the other files of
// the song take its name less the extension.
inline constexpr std::string_view kSyntheticSongMusicFile = "Synthetic.xma";
inline constexpr std::string_view kSyntheticPackTextId = "PACK_SYNTHETIC";
inline constexpr std::string_view kSyntheticSongTextId = "SONG_SYNTHETIC";

// The leaderboard views, in the catalogue's key order: one player at
// levels 0, 1 and 2, then two players at levels 0, 1 and 2. None is 0 and
// none is an overall view (249, 250).
inline constexpr std::array<uint32_t, 6> kSyntheticTrackViews{1, 2, 3, 4, 5, 6};
inline constexpr std::array<uint32_t, 6> kSyntheticPackViews{101, 102, 103, 104, 105, 106};

inline constexpr float kSyntheticSongSeconds = 15.0f;
inline constexpr uint32_t kSyntheticSongRate = 48000;
inline constexpr float kSyntheticChartTempo = 120.0f;  // one beat every 0.5 s
inline constexpr float kSyntheticFirstNote = 1.0f;
inline constexpr float kSyntheticLastNote = 13.0f;
inline constexpr float kSyntheticFlightSeconds = 1.0f;

// The camera's one place and the one place it looks at, in world units:
// ahead of the camera, 14 degrees up, before the city's facade
// (synthetic_city.h), so that the view shows the facade and the water with
// the bursts. The launch points lie on the camera's height below it.
inline constexpr SplinePoint kSyntheticCameraPoint{0.0f, 0.0f, 0.0f};
inline constexpr SplinePoint kSyntheticTargetPoint{0.0f, 9.0f, 36.0f};
std::vector<SplinePoint> SyntheticLaunchPoints();

// The note times of a level (0..2), in song seconds.
std::vector<float> SyntheticNoteTimes(int32_t level);

// contents.txt of the base content folder.
std::string SyntheticCatalogue();
// The note chart of a level (0..2).
std::string SyntheticChart(int32_t level);

struct SyntheticSongFile {
  std::string name;  // "game:\..."
  std::vector<uint8_t> bytes;
};
// The catalogue and every file of the song.
std::vector<SyntheticSongFile> SyntheticSongFiles();

}  // namespace zt::tools

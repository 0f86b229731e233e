#pragma once
// Autoplay: the game plays itself. The pad read presses the right face
// button at each rocket's due time; judging recognises those presses; a song
// in which autoplay was on at any moment is marked, so that the shell keeps
// no score, awards no achievement and the song's firework is not unlocked.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rex {
struct PPCContext;
}

namespace ztr {

// The flag autoplay.
bool IsAutoplayOn();
// True when autoplay was on at any moment of the current song.
bool AutoplayUsedInSong();

// In place of the pad read (r3: controller index, r4: state record).
void AutoplayPadReadOverride(rex::PPCContext& ctx, uint8_t* base);
// In place of IsFireworkUnlocked: answers "unlocked" to judging's unlock
// query in a marked song.
void FireworkUnlockOverride(rex::PPCContext& ctx, uint8_t* base);

// Plans the press for a drawn arrow's rocket, due at `due` song seconds.
void AutoplayNoteArrow(uint8_t* base, uint32_t rocket, double due);
// True when autoplay pressed for this rocket.
bool AutoplayPlannedPress(uint32_t rocket);
// Counts a judged hit of a press that autoplay made.
void AutoplayNoteJudged(uint32_t rocket);
// Every interface script the game loads; a song's get-ready screen starts
// the song (its mark, the plan, the counters).
void AutoplayNoteUiScript(const char* name);
// Once per interface frame, with whether a song is running.
void AutoplayUpdate(uint8_t* base, bool in_song);

// "ztvx.autoplay.pad", ".song" and ".nosave"; others answer empty.
std::string AutoplayCommand(std::string_view command, std::string_view first);

namespace internal {
void SetAutoplayUsedInSong(bool used);
// Where the pad read takes the song time from (SongTimeNow when empty).
void SetAutoplaySongTimeSource(std::function<bool(double&)> source);
// Puts the module back as at process start (the flag keeps its value).
void ResetAutoplayState();
}  // namespace internal

}  // namespace ztr

#pragma once
// The game modes: the mode start, the mode entries that the interface
// scripts reach through the bindings, and the track music selection.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::core {

// Switches to `mode` (0 play, 1 front end, 2 visualizer; any other value is
// stored and starts nothing). Reached through its table entry, where the
// edition's mode override stands.
void StartMode(rex::PPCContext& ctx, uint32_t game, uint32_t mode);

// The mode entries: each writes the play set-up into GameSetup and starts
// a mode.
void GameSetupSelectMode0(rex::PPCContext& ctx);
void GameSetupSelectMode1(rex::PPCContext& ctx);
void GameSetupSelectMode2(rex::PPCContext& ctx);
void GameSetupSelectMode3(rex::PPCContext& ctx);
void GameSetupSelectTwoPlayer0(rex::PPCContext& ctx, uint32_t value);
void GameSetupSelectTwoPlayer1(rex::PPCContext& ctx);
void GameSetupSelectVisualizerA(rex::PPCContext& ctx);
void GameSetupSelectVisualizerB(rex::PPCContext& ctx);

// Play again from the play menus (no mode start: fader, screen saver and
// timers stay as they are).
void StartPlayFromMenu(rex::PPCContext& ctx);
void ReturnToFrontEnd(rex::PPCContext& ctx);

// Points the music stream at the named track of the song catalogue (the
// zero-terminated name at `name`); an unknown track, or one without a pack,
// changes nothing.
void SelectTrackMusic(rex::PPCContext& ctx, uint32_t name);

}  // namespace zt::guest::core

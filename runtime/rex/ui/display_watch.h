#pragma once
// A lost connection to the display server (the X server ended, as at
// log-out) is fatal to Xlib: its handler ends the process with exit() from
// whatever call saw it, while the game's threads still run. Watched here,
// the loss only marks the connection lost and Xlib leaves it closed (its
// later calls do nothing), so that the window can close the game as a close
// request does.
struct SDL_Window;

namespace rex::ui {

// Starts watching the connection of `window`'s display; nothing where the
// window is not on X11.
void WatchDisplayConnection(SDL_Window* window);
// True once the connection was lost, on any thread.
bool DisplayConnectionLost();
// The watched connection's socket, for a wait on the display's input that
// does not go through SDL (whose wake from other threads writes to a second
// connection that a lost display would end the process on); -1 when none.
int WatchedConnectionFd();

}  // namespace rex::ui

#pragma once
// Song lengths and tempo on the song lists.
namespace ztr {

// Follows the interface scripts the game loads (without an "orig:" prefix).
void SongLengthNoteUiScript(const char* name);

}  // namespace ztr

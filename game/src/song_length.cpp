#include "game/src/song_length.h"

namespace ztr {

void SongLengthNoteUiScript(const char*) {}

}  // namespace ztr

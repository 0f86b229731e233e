#pragma once
// The song's music: one XMA file read whole into physical memory and played
// by one voice of the audio library, with its loop region, the voice's
// volume, pitch and pitch-shift effect, and the per-frame play position
// from which the song time is read. The record is MusicStream
// (music_stream_setup.h); its offsets are a contract with the song clock,
// which stands in the table in place of MusicStreamUpdatePosition.
#include <cstdint>

#include "game/guest/sound/music_stream_setup.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

// loopInfo words the stream reads.
inline constexpr uint32_t kLoopStartWord = 1;
inline constexpr uint32_t kLoopEndWord = 2;
inline constexpr uint32_t kSampleRateWord = 3;
inline constexpr uint32_t kLengthWord = 6;
inline constexpr uint32_t kLoopInfoBytes = 36;

// The voice initialisation record's fields the stream sets.
inline constexpr uint32_t kVoiceInitRecordByte56 = 56;
inline constexpr uint32_t kVoiceInitRecordValue = 60;
inline constexpr uint32_t kVoiceInitRecordChain = 68;

// The XMA file record's fields the load reads (the file reader's record,
// 160 bytes).
inline constexpr uint32_t kXmaFileSize = 160;
inline constexpr uint32_t kXmaFileDataBytes = 68;   // the "data" chunk's size
inline constexpr uint32_t kXmaFileXma2Bytes = 140;  // the "XMA2" chunk's size
inline constexpr uint32_t kXmaFileXma2Block = 152;  // its contents, 0 without one

void MusicStreamCreateVoice(rex::PPCContext& ctx, uint32_t stream);
// 1 when the voice was started at `seconds`, 0 refused (nothing changes).
uint32_t MusicStreamPlayFrom(rex::PPCContext& ctx, uint32_t stream, float seconds);
uint32_t MusicStreamResume(rex::PPCContext& ctx, uint32_t stream);
void MusicStreamSetVolume(rex::PPCContext& ctx, uint32_t stream, float volume);
void MusicStreamSetEffectEnabled(rex::PPCContext& ctx, uint32_t stream, uint32_t on);
uint32_t MusicStreamSetEffectParameter(rex::PPCContext& ctx, uint32_t stream, uint32_t slot, uint32_t position,
                                       float value);
uint32_t MusicStreamResetEffectParameter(rex::PPCContext& ctx, uint32_t stream, uint32_t slot, uint32_t position,
                                         float step);
float MusicStreamGetLength(rex::PPCContext& ctx, uint32_t stream);
float SongTimeSeconds(rex::PPCContext& ctx, uint32_t stream);
void MusicStreamBuildPath(rex::PPCContext& ctx, uint32_t out, uint32_t folder, uint32_t path);
// 1 loaded, 0 when already loaded; a file that cannot be played is fatal.
uint32_t MusicStreamLoad(rex::PPCContext& ctx, uint32_t stream);
void MusicStreamUpdatePosition(rex::PPCContext& ctx, uint32_t stream);
float SongPositionSeconds(rex::PPCContext& ctx, uint32_t stream);
uint32_t MusicStreamPause(rex::PPCContext& ctx, uint32_t stream);
void MusicStreamSetPitch(rex::PPCContext& ctx, uint32_t stream, float ratio);
uint32_t MusicStreamAtEnd(rex::PPCContext& ctx, uint32_t stream);
uint32_t MusicStreamInLoop(rex::PPCContext& ctx, uint32_t stream);
void MusicStreamResetEntry(rex::PPCContext& ctx, uint32_t stream);
// name = the text, fileName = its file name without folder and extension.
void FormatPathString(rex::PPCContext& ctx, uint32_t stream, uint32_t text);

void RegisterMusicStreamFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound

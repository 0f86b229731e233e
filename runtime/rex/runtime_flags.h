#pragma once
// The runtime's own flags that the programs read or set by name.
#include <string>

#include "runtime/rex/cvar.h"

namespace rex {

REX_DECLARE_FLAG(std::string, game_data_root);
REX_DECLARE_FLAG(std::string, user_data_root);
REX_DECLARE_FLAG(std::string, update_data_root);
REX_DECLARE_FLAG(std::string, cache_root);
REX_DECLARE_FLAG(std::string, metadata_root);
REX_DECLARE_FLAG(std::string, hid_mappings_file);
REX_DECLARE_FLAG(bool, headless);
REX_DECLARE_FLAG(int32_t, headless_frames);
REX_DECLARE_FLAG(bool, fullscreen);
REX_DECLARE_FLAG(bool, window_borderless);
REX_DECLARE_FLAG(bool, vsync);
REX_DECLARE_FLAG(double, video_mode_refresh_rate);
REX_DECLARE_FLAG(int32_t, audio_maxqframes);
REX_DECLARE_FLAG(bool, mnk_mode);

}  // namespace rex

/*
 * Declares flags that runtime_flags.cpp defines, so that other code can use them as typed
 * variables. Type and name must agree with the definition there, and a new flag needs both. The
 * keybind flags are defined there without a declaration here.
 */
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
REX_DECLARE_FLAG(std::string, input_script);
REX_DECLARE_FLAG(bool, present_letterbox);
REX_DECLARE_FLAG(int32_t, present_safe_area_x);
REX_DECLARE_FLAG(int32_t, present_safe_area_y);
REX_DECLARE_FLAG(bool, vblank_display_sync);
REX_DECLARE_FLAG(int32_t, draw_resolution_scale_x);
REX_DECLARE_FLAG(int32_t, draw_resolution_scale_y);
REX_DECLARE_FLAG(int32_t, resolution_scale);
// With 2, a frame of 1280 by 720 is drawn at 640 by 360, a quarter of the pixels.
REX_DECLARE_FLAG(int32_t, draw_resolution_divisor);
REX_DECLARE_FLAG(std::string, swap_post_effect);
REX_DECLARE_FLAG(int32_t, anisotropic_override);
REX_DECLARE_FLAG(double, output_glow);
REX_DECLARE_FLAG(bool, output_hdr);
REX_DECLARE_FLAG(double, point_sprite_scale_x);
// Its definition carries a check that holds for "auto", "gl" and "recorder" alone, so a new
// back-end's name must be added there too.
REX_DECLARE_FLAG(std::string, gfx_backend);
REX_DECLARE_FLAG(int32_t, capture_frame);
REX_DECLARE_FLAG(std::string, capture_path);
REX_DECLARE_FLAG(int32_t, quit_after_frames);
REX_DECLARE_FLAG(double, frame_step_ms);

}  // namespace rex

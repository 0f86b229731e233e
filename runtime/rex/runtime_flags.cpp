/*
 * Defines the runtime's settings as global flags, each with a type, a default, a group and a help
 * text. Most go through REX_FLAG; gfx_backend is built directly, because it also carries a check
 * of its value, and the controller keys go through a local macro that fills in what they share.
 * Defaults such as an empty text, 0 or -1 often stand for "not set", as the help texts say.
 */
#include "runtime/rex/runtime_flags.h"

namespace rex {

// Folders.
REX_FLAG(std::string, game_data_root, "", "Storage", "Folder holding the game's files (default.xex and Content)");
// The Runtime constructor creates a content manager only when the user_data_root in its PathConfig
// is not empty.
REX_FLAG(std::string, user_data_root, "", "Storage", "Folder for saves, content packs and caches (default: <user folder>/<program>)");
REX_FLAG(std::string, update_data_root, "", "Storage", "Folder holding title updates");
REX_FLAG(std::string, cache_root, "", "Storage", "Folder for caches (default: cache under the user data folder)");
REX_FLAG(std::string, metadata_root, "", "Storage", "Folder for content metadata");
REX_FLAG(std::string, hid_mappings_file, "", "HID", "Controller mappings file (gamecontrollerdb.txt form)");

// Running without a window.
REX_FLAG(bool, headless, false, "Runtime", "Run without a window; the run ends with the game's main thread or after headless_frames frames");
REX_FLAG(int32_t, headless_frames, 0, "Runtime", "Frames the game presents without a window before the run closes (0 = until the game's main thread ends)");

// Presentation.
REX_FLAG(bool, present_letterbox, true, "Display", "Keep the console's 16:9 picture with bars at the sides");
// 100 shows the full width; 90 would show nine tenths of it. The two directions are set apart from
// each other.
REX_FLAG(int32_t, present_safe_area_x, 100, "Display", "Horizontal part of the picture shown, in percent");
REX_FLAG(int32_t, present_safe_area_y, 100, "Display", "Vertical part of the picture shown, in percent");
REX_FLAG(bool, fullscreen, false, "Display", "Start in fullscreen");
REX_FLAG(bool, window_borderless, false, "Display", "Use a window without title bar and frame");
REX_FLAG(bool, vsync, true, "Display", "Wait for the display's refresh before presenting");
REX_FLAG(bool, vblank_display_sync, true, "Display", "Pace the console's vertical blank by the display");
// A double, so that a rate such as 59.94 can be given.
REX_FLAG(double, video_mode_refresh_rate, 60.0, "Display", "Refresh rate the console reports to the game");

// Render scale and graphics.
REX_FLAG(int32_t, draw_resolution_scale_x, 1, "GPU", "Horizontal render scale");
REX_FLAG(int32_t, draw_resolution_scale_y, 1, "GPU", "Vertical render scale");
// One value for both directions, beside the two flags above that set each direction alone. At the
// default of 1 all three leave the size as it is.
REX_FLAG(int32_t, resolution_scale, 1, "GPU", "Render scale in both directions");
REX_FLAG(std::string, swap_post_effect, "none", "GPU", "Post effect on present: none, fxaa or fxaa_extreme");
// The default lies below any real filtering level, so it cannot be mistaken for one.
REX_FLAG(int32_t, anisotropic_override, -1, "GPU", "Texture filtering level (-1 = the game's own)");
REX_FLAG(double, output_glow, 0.0, "GPU", "Strength of the glow added on output");
REX_FLAG(bool, output_hdr, false, "GPU", "Present in high dynamic range");
// At 0.5 a sprite 32 pixels high is 16 wide.
REX_FLAG(double, point_sprite_scale_x, 1.0, "GPU", "Width of point sprites as a share of their height (1 = square)");
::rex::cvar::Flag<std::string> FLAG_gfx_backend(
    "gfx_backend", "auto", "GPU", "Graphics back-end: auto (OpenGL with a window, the recorder without), gl or recorder",
    [](std::string_view v) { return v == "auto" || v == "gl" || v == "recorder"; });

// Frame capture and scripted runs.
REX_FLAG(int32_t, draw_resolution_divisor, 1, "GPU",
         "Draw the console's frame at 1/N of its size in both directions, 1 to 4, for tests on software OpenGL (above "
         "1 the render scale is 1)");
// Presents count from 1, which leaves 0 free to mean none. A run that should capture frame N must
// not be closed before N by quit_after_frames or headless_frames.
REX_FLAG(int32_t, capture_frame, 0, "GPU", "Write the frame of this present (counting from 1) to capture_path as PNG (0 = none)");
REX_FLAG(std::string, capture_path, "", "GPU", "PNG file that capture_frame writes");
REX_FLAG(int32_t, quit_after_frames, 0, "Runtime", "Close as from the close button after this many presents (0 = never)");
// With 20.0, fifty presents move the game's clock by 1000 milliseconds, however long the host took
// to draw them.
REX_FLAG(double, frame_step_ms, 0.0, "Runtime",
         "Scripted runs: the game's clock moves this many milliseconds at each present and stands still between "
         "them, so a frame number is the same moment in every run (0 = the host's clock; use with "
         "--audio_device=null)");

// Keyboard and audio.
REX_FLAG(bool, mnk_mode, false, "HID", "Play with the keyboard as a controller");
// For example, the lines "120 down A" and "125 up A" press the key at frame 120 and release it at
// frame 125. Paired with a fixed frame_step_ms, the events fall at the same game time in each run.
REX_FLAG(std::string, input_script, "", "HID",
         "Text file of key events by presented frame (N down KEY, N up KEY, every P from N to M KEY)");
// The default of 8 frames holds 8 * 256 = 2048 samples, about 43 milliseconds if the output runs
// at 48000 Hz. More frames ride out longer stalls but add delay.
REX_FLAG(int32_t, audio_maxqframes, 8, "Audio", "Number of 256-sample frames queued for the host audio output");

// Keyboard keys for each controller input ("A,Return": several keys separated by commas).
#define REX_KEYBIND(name) REX_FLAG(std::string, name, "", "HID", "Keyboard keys for this controller input")
// The macro gives each key flag an empty default, the HID group and the same help text, so a
// change to any of these is made once, in the macro.
REX_KEYBIND(keybind_a);
REX_KEYBIND(keybind_b);
REX_KEYBIND(keybind_x);
REX_KEYBIND(keybind_y);
REX_KEYBIND(keybind_dpad_up);
REX_KEYBIND(keybind_dpad_down);
REX_KEYBIND(keybind_dpad_left);
REX_KEYBIND(keybind_dpad_right);
REX_KEYBIND(keybind_left_shoulder);
REX_KEYBIND(keybind_right_shoulder);
REX_KEYBIND(keybind_left_trigger);
REX_KEYBIND(keybind_right_trigger);
REX_KEYBIND(keybind_start);
REX_KEYBIND(keybind_back);
REX_KEYBIND(keybind_guide);
// A stick takes five flags, one for each direction and one for the press, since a key is either
// down or up and cannot give a position between.
REX_KEYBIND(keybind_lstick_up);
REX_KEYBIND(keybind_lstick_down);
REX_KEYBIND(keybind_lstick_left);
REX_KEYBIND(keybind_lstick_right);
REX_KEYBIND(keybind_lstick_press);
REX_KEYBIND(keybind_rstick_up);
REX_KEYBIND(keybind_rstick_down);
REX_KEYBIND(keybind_rstick_left);
REX_KEYBIND(keybind_rstick_right);
REX_KEYBIND(keybind_rstick_press);
#undef REX_KEYBIND

}  // namespace rex

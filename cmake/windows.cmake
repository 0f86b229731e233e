# The Windows x64 build (the windows preset, cross-compiled with mingw-w64).
# Every source with a Windows branch is compiled; the platform layer links
# into a test program that CTest runs under Wine.
#
# Debian ships fmt, spdlog, Dear ImGui and SDL2 only as Linux libraries, but
# fmt's and spdlog's headers hold their implementations and Dear ImGui's
# headers work as they stand. fmt and spdlog are compiled once, into
# zt_win_fmt_spdlog, and everything else is built against their headers in
# compiled mode. They are reached through links in the build folder so that
# the rest of /usr/include (the Linux C library) stays out of the Windows
# build.
set(zt_host_headers ${CMAKE_BINARY_DIR}/host_headers)
file(MAKE_DIRECTORY ${zt_host_headers})
foreach(dir IN ITEMS fmt spdlog)
  file(CREATE_LINK /usr/include/${dir} ${zt_host_headers}/${dir} SYMBOLIC)
endforeach()

# No debug information, and -O1: it compiles as fast as -O0 but keeps only a
# third of the functions out of line, so the archives and the link shrink
# (the test program 5.5 MB instead of 14) and so does the crash dump's cost
# under Wine, which copies the unwind data of every function.
set(CMAKE_C_FLAGS_RELEASE "-O1")
set(CMAKE_CXX_FLAGS_RELEASE "-O1")
add_compile_options(-Wall -Wextra -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
add_compile_definitions(SPDLOG_COMPILED_LIB UNICODE _UNICODE NOMINMAX)
include_directories(${CMAKE_SOURCE_DIR})
include_directories(SYSTEM ${zt_host_headers})
# The release data's generated header (cmake/release_data.cmake).
include(cmake/release_data.cmake)
include_directories(${ZT_GENERATED_DIR})
# ar's q already writes the archive's symbol index; ranlib would read every
# object again to write it a second time.
set(CMAKE_C_ARCHIVE_FINISH "")
set(CMAKE_CXX_ARCHIVE_FINISH "")
# Static C and C++ runtimes: the programs run under Wine without the
# compiler's DLLs.
add_link_options(-static)

function(zt_win_sources out)
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/)
  set(${out} ${ARGN} PARENT_SCOPE)
endfunction()

add_library(zt_win_fmt_spdlog STATIC ${CMAKE_SOURCE_DIR}/cmake/windows/fmt.cpp
  ${CMAKE_SOURCE_DIR}/cmake/windows/spdlog.cpp)

# The platform layer and the modules over it that link for Windows.
zt_win_sources(platform_sources
  formats/utf8.cpp
  game/src/crash_report.cpp
  game/src/crash_report_handler.cpp
  game/src/game_data_folder.cpp
  runtime/rex/audio/loopback.cpp
  runtime/rex/audio/loopback_win.cpp
  runtime/rex/clock.cpp
  runtime/rex/cvar.cpp
  runtime/rex/display.cpp
  runtime/rex/filesystem.cpp
  runtime/rex/guest_error.cpp
  runtime/rex/input/host_pad.cpp
  runtime/rex/input/input_system.cpp
  runtime/rex/input/key_binds.cpp
  runtime/rex/input/key_state.cpp
  runtime/rex/logging.cpp
  runtime/rex/memory/heap.cpp
  runtime/rex/memory/memory.cpp
  runtime/rex/memory/range_allocator.cpp
  runtime/rex/process.cpp
  runtime/rex/runtime_flags.cpp
  runtime/rex/termination.cpp
  runtime/rex/thread_timing.cpp
  runtime/rex/ui/message_box.cpp
  runtime/rex/ui/virtual_key.cpp
  settings/settings_file.cpp)
add_library(zt_win_platform STATIC ${platform_sources})
target_precompile_headers(zt_win_platform PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/windows.h)
target_link_libraries(zt_win_platform PUBLIC zt_win_fmt_spdlog ole32 shell32 user32 dbghelp)

# Files whose libraries (SDL2, OpenSSL, libavcodec, Lua, SoundTouch, Dear
# ImGui, OpenGL) have no Windows build here: compiled, not linked.
zt_win_sources(compile_only_sources
  console/sys/files.cpp
  game/src/settings.cpp
  launcher/main.cpp
  launcher/ui/sdl_window.cpp
  launcher/ui/settings_tab.cpp
  launcher/ui/startup.cpp
  launcher/ui/win32_window.cpp
  runtime/rex/app.cpp
  runtime/rex/app_main.cpp
  runtime/rex/audio/loopback_sdl.cpp
  runtime/rex/kernel/thread.cpp
  runtime/rex/ui/sdl_window.cpp)
add_library(zt_win_compile_only OBJECT ${compile_only_sources})
target_include_directories(zt_win_compile_only PRIVATE /usr/include/imgui)
target_precompile_headers(zt_win_compile_only REUSE_FROM zt_win_platform)

enable_testing()

# GoogleTest from the sources Debian ships.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The platform layer's tests: the same test files as the Linux build, where
# Windows-only behaviour sits in the files' Windows branches.
zt_win_sources(test_sources
  tests/support/test_support.cpp
  tests/game/crash_report_test.cpp
  tests/game/game_data_folder_test.cpp
  tests/runtime/filesystem_test.cpp
  tests/runtime/input/host_pad_test.cpp
  tests/runtime/loopback_test.cpp
  tests/runtime/memory_test.cpp
  tests/runtime/process_test.cpp
  tests/settings/settings_file_test.cpp)
add_executable(runtime_tests ${test_sources})
target_link_libraries(runtime_tests PRIVATE zt_win_platform gtest gtest_main)
target_precompile_headers(runtime_tests REUSE_FROM zt_win_platform)
# The program the process tests start, next to them.
add_executable(process_child ${CMAKE_SOURCE_DIR}/tests/runtime/child/process_child.cpp)
target_link_libraries(process_child PRIVATE zt_win_platform)
add_dependencies(runtime_tests process_child)
set_target_properties(runtime_tests process_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The test files with Windows branches that test the game program or the
# launcher: compiled, not linked.
zt_win_sources(test_compile_only_sources
  tests/game/display_lost_program_test.cpp
  tests/game/replacement_scripts_test.cpp
  tests/game/shell_app_test.cpp
  tests/game/shell_program_test.cpp
  tests/game/startup_close_program_test.cpp
  tests/runtime/app_test.cpp
  tests/runtime/threads_test.cpp)
add_library(zt_win_tests_compile_only OBJECT ${test_compile_only_sources})
target_link_libraries(zt_win_tests_compile_only PRIVATE gtest)
target_precompile_headers(zt_win_tests_compile_only REUSE_FROM zt_win_platform)

# The tests run under Wine in a prefix of the build folder's own, made once.
find_program(ZT_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NOT ZT_WINE)
  message(FATAL_ERROR "the Windows tests need Wine (scripts/install-deps installs it)")
endif()
set(zt_wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(zt_wine_env "WINEPREFIX=${zt_wine_prefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME windows_wine_prefix COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-prefix.sh ${ZT_WINE} ${zt_wine_prefix})
set_tests_properties(windows_wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME windows_runtime_tests COMMAND ${ZT_WINE} $<TARGET_FILE:runtime_tests>)
set_tests_properties(windows_runtime_tests PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${zt_wine_env}" TIMEOUT 600)

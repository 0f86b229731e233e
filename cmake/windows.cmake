# The Windows x64 build (the windows preset, cross-compiled with mingw-w64):
# the settings it needs before the same folders as the Linux build. The
# libraries come from ZT_WINDOWS_PREFIX, which scripts/windows-deps builds
# from Debian's source packages (scripts/build windows passes it): SDL2, Lua,
# libpng and libjpeg-turbo static, libavcodec and libavutil (with only the
# XMA decoders) and SoundTouch as DLLs, Dear ImGui's core with its Win32 and
# Direct3D 11 back-ends; zlib is Debian's mingw-w64 package. They are found
# as on Linux, through pkg-config files and CMake's own modules, in the
# prefix only.
set(ZT_WINDOWS_PREFIX "" CACHE PATH "The Windows libraries' prefix (scripts/windows-deps prints it)")
if(NOT ZT_WINDOWS_PREFIX OR NOT EXISTS "${ZT_WINDOWS_PREFIX}/.complete")
  message(FATAL_ERROR "the Windows build needs the prefix of its libraries: configure with "
    "-DZT_WINDOWS_PREFIX=\"$(scripts/windows-deps)\" (scripts/build windows does)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${ZT_WINDOWS_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${ZT_WINDOWS_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} "${ZT_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# zlib's import library would make the programs need its DLL.
set(ZLIB_LIBRARY /usr/x86_64-w64-mingw32/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR /usr/x86_64-w64-mingw32/include CACHE PATH "")
# The DLLs the programs carry (libavcodec, libavutil, SoundTouch), next to
# every program of the build as in the package.
file(GLOB ZT_WINDOWS_DLLS ${ZT_WINDOWS_PREFIX}/bin/*.dll)
foreach(dir IN ITEMS bin tests tools)
  file(COPY ${ZT_WINDOWS_DLLS} DESTINATION ${CMAKE_BINARY_DIR}/${dir})
endforeach()

# Debian ships fmt and spdlog only as Linux libraries, but their headers hold
# their code. fmt and spdlog are compiled once, into zt_win_fmt_spdlog, and
# everything else is built against their headers in compiled mode. They are
# reached through links in the build folder so that the rest of /usr/include
# (the Linux C library) stays out of the Windows build.
set(zt_host_headers ${CMAKE_BINARY_DIR}/host_headers)
file(MAKE_DIRECTORY ${zt_host_headers})
foreach(dir IN ITEMS fmt spdlog gtest gmock stb)
  if(NOT EXISTS ${zt_host_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${zt_host_headers}/${dir} SYMBOLIC)
  endif()
endforeach()

# No debug information, and -O1: it compiles as fast as -O0 but keeps only a
# third of the functions out of line, so the archives and the links shrink,
# and so does the crash dump's cost under Wine, which copies the unwind data
# of every function.
set(CMAKE_C_FLAGS_RELEASE "-O1")
set(CMAKE_CXX_FLAGS_RELEASE "-O1")
# _USE_MATH_DEFINES: M_PI and its kin, which glibc declares by default.
add_compile_definitions(SPDLOG_COMPILED_LIB UNICODE _UNICODE NOMINMAX _USE_MATH_DEFINES)
include_directories(SYSTEM ${zt_host_headers})
# ar's q already writes the archive's symbol index; ranlib would read every
# object again to write it a second time.
set(CMAKE_C_ARCHIVE_FINISH "")
set(CMAKE_CXX_ARCHIVE_FINISH "")
# Static C and C++ runtimes: the programs need no compiler DLL.
add_link_options(-static)
# Debian's mingw-w64 gcc takes -fuse-ld=lld but links with GNU ld still.
set(ZT_USE_LLD OFF CACHE BOOL "" FORCE)

add_library(zt_win_fmt_spdlog STATIC ${CMAKE_SOURCE_DIR}/cmake/windows/fmt.cpp
  ${CMAKE_SOURCE_DIR}/cmake/windows/spdlog.cpp)
add_library(fmt::fmt ALIAS zt_win_fmt_spdlog)
add_library(spdlog::spdlog ALIAS zt_win_fmt_spdlog)

# GoogleTest from the sources Debian ships (gmock's headers only: no test
# uses its library).
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_library(zt_win_gmock INTERFACE)
add_library(GTest::gmock ALIAS zt_win_gmock)

# The tests run under Wine, in a prefix of the build folder's own made once
# (windows_wine_prefix), with the game's and the launcher's own folders
# under it.
find_program(ZT_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NOT ZT_WINE)
  message(FATAL_ERROR "the Windows tests need Wine (scripts/install-deps installs it)")
endif()
set(ZT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${ZT_WINE_PREFIX} WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml=" ${ZT_WINE})

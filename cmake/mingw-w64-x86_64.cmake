# Cross-compiles for Windows x64 with Debian's mingw-w64 (posix thread model,
# for std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zt_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${zt_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${zt_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${zt_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${zt_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Windows package a player unzips (cmake/windows-package.sh writes it,
# scripts/package windows copies it into dist/): both programs, the DLLs
# they load, the licences and the players' read-me. Its name carries the
# program's version.
file(STRINGS ${CMAKE_SOURCE_DIR}/game/src/crash_report.h zt_version_line REGEX "kProgramVersion = \"")
string(REGEX REPLACE ".*kProgramVersion = \"([^\"]+)\".*" "\\1" ZT_VERSION "${zt_version_line}")
if(NOT ZT_VERSION MATCHES "^[0-9A-Za-z.+-]+$")
  message(FATAL_ERROR "the program's version could not be read from game/src/crash_report.h")
endif()
set(ZT_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/package/zantorra-${ZT_VERSION}-windows-x64.zip)
add_custom_command(OUTPUT ${ZT_WINDOWS_ZIP}
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/windows-package.sh ${CMAKE_OBJDUMP} $<TARGET_FILE_DIR:zantorra>
    ${ZT_WINDOWS_PREFIX} ${CMAKE_SOURCE_DIR}/packaging/windows/README.txt ${ZT_WINDOWS_ZIP}
  DEPENDS zantorra ZantorraVornax ${CMAKE_SOURCE_DIR}/cmake/windows-package.sh
    ${CMAKE_SOURCE_DIR}/packaging/windows/README.txt ${ZT_WINDOWS_PREFIX}/libraries.txt
  COMMENT "Writing the Windows package"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${ZT_WINDOWS_ZIP})

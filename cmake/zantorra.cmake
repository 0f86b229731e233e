# zt_precompile_headers(<target> <header in cmake/pch/> <sources>...)
# Most of a file's compile time goes to the standard and outside headers it
# includes; a target of more than one source compiles them once. Every preset
# builds with them, so a file that leans on them for an include it lacks
# shows up alike everywhere (CMAKE_DISABLE_PRECOMPILE_HEADERS=ON finds it).
function(zt_precompile_headers target header)
  list(LENGTH ARGN count)
  if(count GREATER 1)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${header})
  endif()
endfunction()

# zt_without_fuzzer_coverage(<target>)
# In the fuzzing build every file gets the fuzzer's coverage hooks. The
# libraries and the fuzz targets need them (the fuzzer is guided by their
# code); the test programs' own files do not, and there the hooks cost about
# as much compile time as the sanitizers themselves.
function(zt_without_fuzzer_coverage target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -fsanitize=fuzzer-no-link)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()

# zt_reuse_test_pch(<target>) and zt_reuse_fuzz_pch(<target>)
# Test programs share one precompiled header (test.h), built once by a small
# holder program instead of once per program, and so do the fuzz targets
# (which keep the coverage hooks: their own checks on the input guide the
# fuzzer too); a single-source program gets it as well. A precompiled header
# must be built with the flags of the files that use it, position-independent
# code for a program among them, so each holder is a program of its kind.
function(zt_pch_holder holder coverage)
  if(TARGET ${holder})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/${holder}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "int main() { return 0; }\n")
  endif()
  add_executable(${holder} EXCLUDE_FROM_ALL ${source})
  target_include_directories(${holder} PRIVATE ${CMAKE_SOURCE_DIR})
  # The test support library brings the runtime's flags (SDL2's _REENTRANT
  # among them, which gcc requires to match), fmt, spdlog and GoogleTest.
  target_link_libraries(${holder} PRIVATE zt_test_support GTest::gtest GTest::gmock)
  target_precompile_headers(${holder} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/test.h)
  if(NOT coverage)
    zt_without_fuzzer_coverage(${holder})
  endif()
endfunction()

function(zt_reuse_test_pch target)
  zt_without_fuzzer_coverage(${target})
  zt_pch_holder(zt_test_pch OFF)
  target_precompile_headers(${target} REUSE_FROM zt_test_pch)
endfunction()

function(zt_reuse_fuzz_pch target)
  zt_pch_holder(zt_fuzz_pch ON)
  target_precompile_headers(${target} REUSE_FROM zt_fuzz_pch)
endfunction()

# zt_library(<name> DIR <folder> [DEPS <targets>...] [EXCLUDE <regex>])
# One static library from every .cpp under <folder> (not recursing into
# sub-folders that are libraries of their own: pass RECURSE to take them too).
# Includes are written from the repository root: #include "runtime/cvar.h".
function(zt_library name)
  cmake_parse_arguments(ZL "RECURSE" "DIR" "DEPS;EXCLUDE" ${ARGN})
  if(ZL_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ZL_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ZL_DIR}/*.cpp)
  endif()
  foreach(pattern IN LISTS ZL_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  if(srcs)
    if(ZT_SHARED_LIBS)
      add_library(${name} SHARED ${srcs})
    else()
      add_library(${name} STATIC ${srcs})
    endif()
    zt_precompile_headers(${name} common.h ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ZL_DEPS})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ZL_DEPS})
  endif()
endfunction()

# zt_test(<name> DIR <folder under tests/> [TIMEOUT <s>] [SHARDS <n>]
#         [ALONE <filter>...] DEPS <targets>...)
# One test program from every .cpp in tests/<folder>; each test case is its
# own CTest entry so that ctest -j runs them side by side (with
# ZT_TEST_PER_PROGRAM, the program is one entry, or SHARDS entries that each
# run their share of its cases, so that a long program uses several cores).
# Each ALONE filter (gtest patterns joined by ':') is an entry of its own,
# <name>_round_<i>, left out of the shards and started before them: the
# longest cases, placed so that no entry runs far longer than the others.
function(zt_test name)
  cmake_parse_arguments(ZT "" "DIR;TIMEOUT;SHARDS" "DEPS;ALONE" ${ARGN})
  if(NOT ZT_TIMEOUT)
    set(ZT_TIMEOUT 120)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${ZT_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  zt_reuse_test_pch(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ZT_DEPS} zt_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(ZT_TEST_PER_PROGRAM)
    # The sanitizer build spends about a second starting and ending each
    # process, so there a program runs all its cases in one process.
    # A program whose cases have a longer time each gets twice the time.
    set(program_timeout 1200)
    if(ZT_TIMEOUT GREATER 120)
      set(program_timeout 2400)
    endif()
    set(rest "")
    set(round 0)
    # The entries choose their cases through GTEST_FILTER, so that a system
    # that leaves cases out can add them to it (tests/CMakeLists.txt).
    foreach(filter IN LISTS ZT_ALONE)
      add_test(NAME ${name}_round_${round} COMMAND ${name})
      set_tests_properties(${name}_round_${round} PROPERTIES
        ENVIRONMENT "ZT_SOURCE_DIR=${CMAKE_SOURCE_DIR};GTEST_FILTER=${filter}"
        TIMEOUT ${program_timeout} COST 10000)
      string(APPEND rest ":${filter}")
      math(EXPR round "${round} + 1")
    endforeach()
    set(rest_filter "")
    if(rest)
      string(SUBSTRING "${rest}" 1 -1 rest)
      set(rest_filter ";GTEST_FILTER=-${rest}")
    endif()
    if(ZT_SHARDS AND ZT_SHARDS GREATER 1)
      math(EXPR last_shard "${ZT_SHARDS} - 1")
      foreach(shard RANGE ${last_shard})
        add_test(NAME ${name}_${shard} COMMAND ${name})
        set_tests_properties(${name}_${shard} PROPERTIES
          ENVIRONMENT "ZT_SOURCE_DIR=${CMAKE_SOURCE_DIR};GTEST_TOTAL_SHARDS=${ZT_SHARDS};GTEST_SHARD_INDEX=${shard}${rest_filter}"
          TIMEOUT ${program_timeout} COST 5000)
      endforeach()
    else()
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "ZT_SOURCE_DIR=${CMAKE_SOURCE_DIR}${rest_filter}"
        TIMEOUT ${program_timeout})
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "ZT_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT ${ZT_TIMEOUT})
  endif()
endfunction()

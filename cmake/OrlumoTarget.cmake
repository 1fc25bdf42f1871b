# One library per folder: every src/**/*.cpp but tests, benchmarks, fuzz targets and OS
# backends goes into the library; every *_test.cpp into one test binary run by CTest.
#
#   orlumo_library(NAME <target> [DEPS <targets...>] [TEST_DEPS <targets...>])
#
# Headers sit under src/<namespace>/ and are included as "<namespace>/x.hpp" from everywhere,
# the library's own sources and tests too. The target is also known as orlumo::<target>.
#
# OS backends (src/**/platform/<os>*.cpp, <os> one of linux, macos, windows) are not globbed:
# each library lists its own per OS with the system libraries they use, through
#
#   orlumo_platform_sources(<target> <os> SOURCES <files...> [LIBS <targets...>])
function(orlumo_library)
  cmake_parse_arguments(L "" "NAME" "DEPS;TEST_DEPS" ${ARGN})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/src)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${src}/*.cpp)
  set(lib_sources "")
  set(test_sources "")
  set(bench_sources "")
  foreach(f IN LISTS all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${f})
    elseif(f MATCHES "_bench\\.cpp$")
      list(APPEND bench_sources ${f})
    elseif(f MATCHES "/fuzz/" OR f MATCHES "/platform/(linux|macos|windows)[^/]*\\.cpp$")
    else()
      list(APPEND lib_sources ${f})
    endif()
  endforeach()

  if(lib_sources)
    add_library(${L_NAME} STATIC ${lib_sources})
    set(scope PUBLIC)
  else()
    add_library(${L_NAME} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(orlumo::${L_NAME} ALIAS ${L_NAME})
  target_include_directories(${L_NAME} ${scope} ${src})
  if(L_DEPS)
    target_link_libraries(${L_NAME} ${scope} ${L_DEPS})
  endif()

  if(ORLUMO_TESTS AND test_sources)
    add_executable(${L_NAME}_tests ${test_sources})
    target_link_libraries(${L_NAME}_tests PRIVATE ${L_NAME} ${L_TEST_DEPS} GTest::gmock GTest::gtest_main)
    orlumo_test_pch(${L_NAME}_tests)
    orlumo_gtest_parts(${L_NAME}_tests PREFIX "${L_NAME}." WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      ENVIRONMENT "ORLUMO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
  if(ORLUMO_BENCHMARKS AND bench_sources)
    add_executable(${L_NAME}_bench ${bench_sources})
    target_link_libraries(${L_NAME}_bench PRIVATE ${L_NAME} benchmark::benchmark_main)
    # Each benchmark source sets up its own frames under the same few names.
    set_target_properties(${L_NAME}_bench PROPERTIES UNITY_BUILD OFF)
  endif()
endfunction()

# CTest tests that share out the cases of a test program, named <prefix>part_<i>_of_<n>: each
# runs its part (Google Test's sharding: every n-th case) in one process, holding one of the
# "cpus" (see orlumo_desktop_test). A process of the sanitizer build takes from a fifth of a
# second to seconds of processor time to start, far more than most cases take, so a part holds
# about ORLUMO_CASES_PER_PART cases. The cases are asked of the program when CTest starts,
# whenever it was built again since. GTEST_FILTER in the environment picks cases in every part.
#
#   orlumo_gtest_parts(<target> PREFIX <text> WORKING_DIRECTORY <dir> [ENVIRONMENT <VAR=value...>])
set(ORLUMO_CASES_PER_PART 50)
set(ORLUMO_GTEST_PARTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GtestParts.cmake)
include(${ORLUMO_GTEST_PARTS_SCRIPT})
function(orlumo_gtest_parts target)
  cmake_parse_arguments(S "" "PREFIX;WORKING_DIRECTORY" "ENVIRONMENT" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_parts)
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${base}_tests.cmake]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${ORLUMO_GTEST_PARTS_SCRIPT}]==])
    orlumo_write_part_tests(PROGRAM [==[$<TARGET_FILE:${target}>]==] TESTS_FILE [==[${base}_tests.cmake]==]
      PREFIX [==[${S_PREFIX}]==] WORKING_DIRECTORY [==[${S_WORKING_DIRECTORY}]==]
      CASES_PER_PART ${ORLUMO_CASES_PER_PART} ENVIRONMENT [==[${S_ENVIRONMENT}]==])
  endif()
  include([==[${base}_tests.cmake]==])
else()
  add_test([==[${S_PREFIX}not_built]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

function(orlumo_platform_sources target os)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  if(os STREQUAL "linux" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_sources(${target} PRIVATE ${P_SOURCES})
    if(P_LIBS)
      target_link_libraries(${target} PRIVATE ${P_LIBS})
    endif()
  endif()
endfunction()

# A test program that runs a real desktop (its own Xvfb, window manager, buses, keyring or
# WebDriver): it mostly waits on them, so it runs beside the CPU-bound tests rather than in
# turn with them. It holds one of the "desktops" of the resource file ./dev test hands CTest,
# never one of its "cpus", and starts before the short tests (COST); a program that skipped every
# case (its desktop could not start) shows as skipped.
#
#   orlumo_desktop_test(NAME <test> COMMAND <target> [args...] [TIMEOUT <seconds>] [PARTS <n>] [BUSY]
#                       [LABELS <labels...>] [ENVIRONMENT <VAR=value...>])
#
# TIMEOUT defaults to 600 s. Every such test carries the label "desktop"; a program of this
# build named first in COMMAND gets the tests' precompiled header. PARTS splits a program's
# cases into n tests <test>.part_i_of_n through Google Test's sharding, each under its own time
# limit and able to run beside the others; each part starts its own desktop. BUSY marks a
# program that keeps cores busy as well (it reads the screen's text while it records, under a
# deadline of the recording's own): it holds two of the "cpus" and two of the "desktops", so
# that on two cores nothing else runs beside it, not even another program's browser engine.
function(orlumo_desktop_test)
  cmake_parse_arguments(D "BUSY" "NAME;TIMEOUT;PARTS" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  set(resources "desktops:1")
  if(D_BUSY)
    set(resources "cpus:2,desktops:2")
  endif()
  if(NOT D_TIMEOUT)
    set(D_TIMEOUT 600)
  endif()
  if(NOT D_PARTS)
    set(D_PARTS 1)
  endif()
  list(GET D_COMMAND 0 program)
  if(TARGET ${program})
    orlumo_test_pch(${program})
  endif()
  foreach(part RANGE 1 ${D_PARTS})
    set(name ${D_NAME})
    set(environment ${D_ENVIRONMENT})
    if(D_PARTS GREATER 1)
      set(name ${D_NAME}.part_${part}_of_${D_PARTS})
      math(EXPR index "${part} - 1")
      list(APPEND environment GTEST_TOTAL_SHARDS=${D_PARTS} GTEST_SHARD_INDEX=${index})
    endif()
    add_test(NAME ${name} COMMAND ${D_COMMAND})
    set_tests_properties(${name} PROPERTIES
      SKIP_REGULAR_EXPRESSION "${ORLUMO_ALL_SKIPPED}"
      TIMEOUT ${D_TIMEOUT}
      LABELS "desktop;${D_LABELS}"
      RESOURCE_GROUPS "${resources}"
      COST 1000)
    if(environment)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
  endforeach()
endfunction()

# Test programs share one precompiled header of what every test batch parses first (the test
# framework, JSON, fmt and the standard library): it takes about a quarter off a test batch's
# compile. A library's batches spend their time making code, not parsing, and go without it.
#
#   orlumo_test_pch(<target>)
set(ORLUMO_TEST_PCH_SOURCE ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
function(orlumo_test_pch target)
  if(NOT ORLUMO_TESTS)
    return()
  endif()
  if(NOT TARGET orlumo_test_pch)
    add_library(orlumo_test_pch OBJECT ${ORLUMO_TEST_PCH_SOURCE})
    target_link_libraries(orlumo_test_pch PRIVATE GTest::gmock GTest::gtest nlohmann_json::nlohmann_json
      fmt::fmt)
    target_precompile_headers(orlumo_test_pch PRIVATE
      <algorithm> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory> <optional>
      <set> <string> <string_view> <thread> <vector>
      <fmt/format.h> <gmock/gmock.h> <gtest/gtest.h> <nlohmann/json.hpp>)
    target_compile_options(orlumo_test_pch PRIVATE -pthread)
  endif()
  # One header serves only programs built with the same macros: some get -pthread (its
  # _REENTRANT) from the system libraries they use, so every test program has it.
  target_compile_options(${target} PRIVATE -pthread)
  target_precompile_headers(${target} REUSE_FROM orlumo_test_pch)
endfunction()

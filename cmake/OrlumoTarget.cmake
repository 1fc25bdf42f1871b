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
    # Each case a test of its own, holding one of the "cpus" (see orlumo_desktop_test).
    gtest_discover_tests(${L_NAME}_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "${L_NAME}."
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES ENVIRONMENT "ORLUMO_SOURCE_DIR=${CMAKE_SOURCE_DIR}" RESOURCE_GROUPS "cpus:1")
  endif()
  if(ORLUMO_BENCHMARKS AND bench_sources)
    add_executable(${L_NAME}_bench ${bench_sources})
    target_link_libraries(${L_NAME}_bench PRIVATE ${L_NAME} benchmark::benchmark_main)
    # Each benchmark source sets up its own frames under the same few names.
    set_target_properties(${L_NAME}_bench PROPERTIES UNITY_BUILD OFF)
  endif()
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
# never one of its "cpus", and starts before the short tests (COST); a desktop that could not
# start shows as skipped.
#
#   orlumo_desktop_test(NAME <test> COMMAND <target> [args...] [TIMEOUT <seconds>]
#                       [LABELS <labels...>] [ENVIRONMENT <VAR=value...>])
#
# TIMEOUT defaults to 600 s. Every such test carries the label "desktop"; a program of this
# build named first in COMMAND gets the tests' precompiled header.
function(orlumo_desktop_test)
  cmake_parse_arguments(D "" "NAME;TIMEOUT" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT D_TIMEOUT)
    set(D_TIMEOUT 600)
  endif()
  add_test(NAME ${D_NAME} COMMAND ${D_COMMAND})
  list(GET D_COMMAND 0 program)
  if(TARGET ${program})
    orlumo_test_pch(${program})
  endif()
  set_tests_properties(${D_NAME} PROPERTIES
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    TIMEOUT ${D_TIMEOUT}
    LABELS "desktop;${D_LABELS}"
    RESOURCE_GROUPS "desktops:1"
    COST 1000)
  if(D_ENVIRONMENT)
    set_tests_properties(${D_NAME} PROPERTIES ENVIRONMENT "${D_ENVIRONMENT}")
  endif()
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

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
    gtest_discover_tests(${L_NAME}_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "${L_NAME}."
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES ENVIRONMENT "ORLUMO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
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

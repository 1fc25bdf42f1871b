# Run by CTest before the tests (see orlumo_gtest_parts in OrlumoTarget.cmake): asks a test
# program for its cases and writes CTest tests that share them out, each running its part of
# the cases in one process through Google Test's own sharding.
#
#   orlumo_write_part_tests(PROGRAM <file> TESTS_FILE <file> PREFIX <text> WORKING_DIRECTORY <dir>
#                           CASES_PER_PART <n> [ENVIRONMENT <VAR=value...>])

# What a test program prints last when it ran cases and skipped every one (a desktop it could not
# start): such a test shows as skipped. A case that failed, or anything the program printed after
# (a leak found at its exit), leaves it to its exit code.
set(ORLUMO_ALL_SKIPPED
  "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

function(orlumo_write_part_tests)
  cmake_parse_arguments(P "" "PROGRAM;TESTS_FILE;PREFIX;WORKING_DIRECTORY;CASES_PER_PART" "ENVIRONMENT" ${ARGN})
  execute_process(COMMAND "${P_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${P_WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listed ERROR_VARIABLE listed_errors RESULT_VARIABLE listed_status TIMEOUT 120)
  if(NOT listed_status EQUAL 0)
    # The program cannot even list its cases: one test that fails and says why.
    string(REPLACE "\n" " " why "${listed_errors}")
    file(WRITE "${P_TESTS_FILE}"
      "add_test([==[${P_PREFIX}cases_not_listed]==] [==[${CMAKE_COMMAND}]==] -E false)\n"
      "message(WARNING [==[${P_PROGRAM} --gtest_list_tests: ${listed_status} ${why}]==])\n")
    return()
  endif()
  # A case is listed indented under its suite.
  string(REGEX MATCHALL "\n  [^\n]+" cases "\n${listed}")
  list(LENGTH cases count)
  math(EXPR parts "(${count} + ${P_CASES_PER_PART} - 1) / ${P_CASES_PER_PART}")
  if(parts LESS 1)
    set(parts 1)
  endif()
  string(LENGTH "${parts}" digits)
  set(script "")
  math(EXPR last "${parts} - 1")
  foreach(part RANGE ${last})
    math(EXPR number "${part} + 1")
    string(LENGTH "${number}" length)
    math(EXPR padding "${digits} - ${length}")
    string(REPEAT "0" ${padding} zeros)
    set(name "${P_PREFIX}part_${zeros}${number}_of_${parts}")
    set(environment GTEST_TOTAL_SHARDS=${parts} GTEST_SHARD_INDEX=${part} ${P_ENVIRONMENT})
    string(APPEND script
      "add_test([==[${name}]==] [==[${P_PROGRAM}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${P_WORKING_DIRECTORY}]==]"
      " ENVIRONMENT [==[${environment}]==]"
      " RESOURCE_GROUPS cpus:1 SKIP_REGULAR_EXPRESSION [==[${ORLUMO_ALL_SKIPPED}]==])\n")
  endforeach()
  file(WRITE "${P_TESTS_FILE}" "${script}")
endfunction()

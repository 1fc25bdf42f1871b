# The build's step that installs the npm packages: `npm ci`, unless the packages installed are
# already the lock file's. ./dev installs them before it builds, and a build folder made anew (the
# fuzz tree's too) would otherwise remove and install them all again.
#   cmake -DNPM=<npm> -DROOT=<repository root> -P npm_ci.cmake
set(installed "${ROOT}/node_modules/.package-lock.json")
if(EXISTS "${installed}" AND NOT "${ROOT}/package-lock.json" IS_NEWER_THAN "${installed}")
  return()
endif()
execute_process(COMMAND "${NPM}" ci --no-audit --no-fund WORKING_DIRECTORY "${ROOT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed (${status})")
endif()

# The workspace's npm packages (the page toolchain, the typeface of the sample values),
# installed by `npm ci` whenever the lock file changes, and only then (npm_ci.cmake). The first
# folder that needs them defines the step; the others reuse it.
#
#   orlumo_node_packages()   sets ORLUMO_NODE_STAMP, a file to depend on, and the target
#                            orlumo_node_packages
set(ORLUMO_NPM_CI_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/npm_ci.cmake)
function(orlumo_node_packages)
  set(stamp ${PROJECT_SOURCE_DIR}/node_modules/.package-lock.json)
  set(ORLUMO_NODE_STAMP ${stamp} PARENT_SCOPE)
  if(TARGET orlumo_node_packages)
    return()
  endif()
  find_program(NPM npm REQUIRED)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNPM=${NPM} -DROOT=${PROJECT_SOURCE_DIR} -P ${ORLUMO_NPM_CI_SCRIPT}
    DEPENDS ${PROJECT_SOURCE_DIR}/package-lock.json
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Installing the npm packages"
    VERBATIM)
  add_custom_target(orlumo_node_packages DEPENDS ${stamp})
endfunction()

# Files carried inside the program: the source file stays the one copy on disk, and a
# generated source holds its bytes.
#
#   orlumo_embed(<target> NAMESPACE <c++ namespace> HEADER <relative header path>
#                BASE <folder the names are relative to> FILES <files...>
#                [DIR <folder made at build time> DEPENDS <what makes it>])
# DIR embeds every file found in the folder when the build runs (a generated bundle).
#
# The header declares, in the namespace, `std::span<const base::embed::File> files()` and
# `const base::embed::File* find(std::string_view path)`; a file's path is its name below BASE.
set(ORLUMO_EMBED_GEN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/embed_gen.cpp)

function(orlumo_embed target)
  cmake_parse_arguments(E "" "NAMESPACE;HEADER;BASE;DIR" "FILES;DEPENDS" ${ARGN})
  if(NOT TARGET orlumo_embed_gen)
    add_executable(orlumo_embed_gen ${ORLUMO_EMBED_GEN_SOURCE})
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(header ${out_dir}/${E_HEADER})
  string(REGEX REPLACE "\\.hpp$" ".cpp" source ${header})
  set(args "")
  set(deps "")
  foreach(f IN LISTS E_FILES)
    if(IS_ABSOLUTE ${f})
      set(abs ${f})
    else()
      set(abs ${E_BASE}/${f})
    endif()
    file(RELATIVE_PATH rel ${E_BASE} ${abs})
    list(APPEND args ${rel} ${abs})
    list(APPEND deps ${abs})
  endforeach()
  if(E_DIR)
    list(APPEND args --dir ${E_DIR})
    list(APPEND deps ${E_DEPENDS})
  endif()
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND orlumo_embed_gen ${header} ${source} ${E_HEADER} ${E_NAMESPACE} ${args}
    DEPENDS orlumo_embed_gen ${deps}
    COMMENT "Embedding ${E_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${source})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "orlumo_embed needs a target with sources")
  endif()
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()

# Helpers for the build: core libraries (compiled for the host and checked
# for the freestanding DOS target), program modules and the freestanding check.

# velmora_core_library(NAME SOURCES...): a static library of core code,
# marked with the target property VELMORA_CORE. A core library links only
# core libraries, but for the host backend under the platform (the simulated
# PC's client), which is not marked: a build for another backend takes the
# SOURCES of the marked libraries a program links and passes over the rest.
function(velmora_core_library name)
  add_library(${name} STATIC ${ARGN})
  set_property(TARGET ${name} PROPERTY VELMORA_CORE ON)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VELMORA_CORE_SOURCES ${abs})
  endforeach()
endfunction()

# velmora_program_module(NAME SOURCES... LIBS ...): a program of the system as
# a module that the simulated PC loads afresh for every run, so each run has
# its own static data. Only its entry point is visible outside it.
function(velmora_program_module name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} velmora_platform)
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${VELMORA_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  set_property(GLOBAL APPEND PROPERTY VELMORA_MODULES ${name})
endfunction()

# Every core source must compile for 16-bit real mode without a hosted library.
function(velmora_freestanding_check)
  get_property(sources GLOBAL PROPERTY VELMORA_CORE_SOURCES)
  list(REMOVE_DUPLICATES sources)
  string(REPLACE ";" "\n" listing "${sources}")
  file(WRITE ${CMAKE_BINARY_DIR}/freestanding-sources.txt "${listing}\n")
  add_test(NAME freestanding_check
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/freestanding-check.sh
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/freestanding-sources.txt)
  set_tests_properties(freestanding_check PROPERTIES TIMEOUT 120)
endfunction()

# The static libraries of the tree under dir, recursively.
function(velmora_static_libraries dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    velmora_static_libraries(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# No library may use a symbol of a library that links it, and each library
# links every library whose symbols it uses: the link graph has no hidden
# cycle. One line a library: its name, its archive, the libraries it links.
function(velmora_link_graph_check)
  velmora_static_libraries(${CMAKE_SOURCE_DIR} libs)
  set(content "")
  foreach(lib ${libs})
    get_target_property(deps ${lib} LINK_LIBRARIES)
    set(line "${lib} $<TARGET_FILE:${lib}>")
    foreach(dep ${deps})
      if(dep IN_LIST libs)
        string(APPEND line " ${dep}")
      endif()
    endforeach()
    string(APPEND content "${line}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/link-graph.txt CONTENT "${content}")
  add_test(NAME link_graph_check
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/link-graph-check.sh ${CMAKE_BINARY_DIR}/link-graph.txt)
  set_tests_properties(link_graph_check PROPERTIES TIMEOUT 60)
endfunction()

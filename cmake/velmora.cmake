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
# cycle. Nor may a library of platform/, a core library or a program module
# link the simulated PC (sim/): programs reach it through the backend's table
# alone. One line a library: its name, its folder, whether it is core, its
# archive (- for a program module, whose symbols are not checked), the
# libraries it links.
function(velmora_link_graph_check)
  velmora_static_libraries(${CMAKE_SOURCE_DIR} libs)
  get_property(modules GLOBAL PROPERTY VELMORA_MODULES)
  set(content "")
  foreach(lib ${libs} ${modules})
    get_target_property(deps ${lib} LINK_LIBRARIES)
    get_target_property(dir ${lib} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    get_target_property(core ${lib} VELMORA_CORE)
    if(core)
      set(core 1)
    else()
      set(core 0)
    endif()
    if(lib IN_LIST modules)
      set(archive -)
    else()
      set(archive $<TARGET_FILE:${lib}>)
    endif()
    set(line "${lib} ${folder} ${core} ${archive}")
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

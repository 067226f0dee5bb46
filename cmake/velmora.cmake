# Helpers for the build: core libraries (compiled for the host and checked
# for the freestanding DOS target), program modules and the freestanding check.

# velmora_core_library(NAME SOURCES...): a static library of core code,
# marked with the target property VELMORA_CORE (the DOS build takes the
# sources of the marked libraries a program links).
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
  target_link_libraries(${name} PRIVATE ${P_LIBS} velmora_sim_client)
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
endfunction()

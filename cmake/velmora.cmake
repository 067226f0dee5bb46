# Helpers for the build: core libraries (compiled for the host and checked
# for the freestanding DOS target), program modules and the freestanding check.

# velmora_core_library(NAME SOURCES...): a static library of core code,
# marked with the target property VELMORA_CORE. A core library links only
# core libraries, but for the host backend under the platform (the simulated
# PC's client), which is not marked: a build for another backend takes the
# SOURCES of the marked libraries a program links and passes over the rest.
# Core code also runs as 16-bit DOS code, where a silent narrowing or a
# shadowed name is a wrong field on disk: it is compiled with the warnings
# for those.
function(velmora_core_library name)
  add_library(${name} STATIC ${ARGN})
  set_property(TARGET ${name} PROPERTY VELMORA_CORE ON)
  target_compile_options(${name} PRIVATE -Wconversion -Wsign-conversion -Wshadow)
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

# Every C++ source of the tree is laid out as .clang-format describes.
function(velmora_format_check)
  add_test(NAME format_check COMMAND ${CMAKE_SOURCE_DIR}/cmake/format-check.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(format_check PROPERTIES TIMEOUT 300)
endfunction()

# The layers a library or program must not link, directly or through others:
# each entry NAME:FORBIDDEN,... (the platform calls no layer above it, the
# engine no catalog, the catalog no installer; the monitor stands on the
# platform alone). Every host program and library under tools/ is held to
# velmora_tools_forbid as well: the tools read engine files and catalogs and
# run the programs on the simulated PC, but link no installer or monitor code.
set(velmora_layer_rules
  velmora_platform:velmora_engine,velmora_catalog,velmora_install,velmora_watch
  velmora_engine:velmora_catalog,velmora_install,velmora_watch
  velmora_catalog:velmora_install,velmora_watch
  velmora_install:velmora_watch
  velmora_watch:velmora_engine,velmora_catalog,velmora_install)
set(velmora_tools_forbid velmora_install,velmora_watch)

# The targets of type type (STATIC_LIBRARY, EXECUTABLE) of the tree under
# dir, recursively.
function(velmora_targets_of_type dir type out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(t_type ${t} TYPE)
    if(t_type STREQUAL type)
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    velmora_targets_of_type(${sub} ${type} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# No library may use a symbol of a library that links it, and each library
# links every library whose symbols it uses: the link graph has no hidden
# cycle. Nor may a library of platform/, a core library or a program module
# link the simulated PC (sim/): programs reach it through the backend's table
# alone. Nor may a library or tool link a layer it must not
# (velmora_layer_rules, velmora_tools_forbid). One line a library or
# program: its name, its folder, whether it is core, its archive (- for a
# program module, = for a host program of tools/; the symbols of neither are
# checked), the libraries it links; one line a rule: "! NAME FORBIDDEN...".
function(velmora_link_graph_check)
  velmora_targets_of_type(${CMAKE_SOURCE_DIR} STATIC_LIBRARY libs)
  velmora_targets_of_type(${CMAKE_SOURCE_DIR}/tools STATIC_LIBRARY tool_libs)
  velmora_targets_of_type(${CMAKE_SOURCE_DIR}/tools EXECUTABLE tool_programs)
  get_property(modules GLOBAL PROPERTY VELMORA_MODULES)
  set(content "")
  foreach(lib ${libs} ${modules} ${tool_programs})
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
    elseif(lib IN_LIST tool_programs)
      set(archive =)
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
  foreach(rule ${velmora_layer_rules})
    string(REPLACE ":" ";" parts ${rule})
    list(GET parts 0 name)
    list(GET parts 1 forbidden)
    string(REPLACE "," " " forbidden ${forbidden})
    string(APPEND content "! ${name} ${forbidden}\n")
  endforeach()
  string(REPLACE "," " " tools_forbidden ${velmora_tools_forbid})
  foreach(tool ${tool_libs} ${tool_programs})
    string(APPEND content "! ${tool} ${tools_forbidden}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/link-graph.txt CONTENT "${content}")
  add_test(NAME link_graph_check
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/link-graph-check.sh ${CMAKE_BINARY_DIR}/link-graph.txt)
  set_tests_properties(link_graph_check PROPERTIES TIMEOUT 60)
  add_test(NAME link_graph_check_refuses_a_core_library_on_the_simulated_pc
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/link-graph-refusal.sh ${CMAKE_BINARY_DIR}/link-graph.txt)
  set_tests_properties(link_graph_check_refuses_a_core_library_on_the_simulated_pc PROPERTIES TIMEOUT 60)
endfunction()

# The DOS build: INSTALL.EXE, INSTALLS.EXE and ZEMWATCH.EXE in build/dos,
# compiled from the same core sources as the host programs (read from the
# host targets, see velmora_dos_core_sources) with g++ -m16, linked with ld
# and the backend of platform/dos, wrapped by tools/mzwrite. The DOS objects
# get only the flags below, never the host's (sanitizers, PIC).

find_program(VELMORA_NASM nasm)
if(NOT VELMORA_NASM)
  message(FATAL_ERROR "The DOS build needs nasm (Debian package nasm; scripts/setup.sh installs it).")
endif()
find_program(VELMORA_DOS_GXX NAMES g++ REQUIRED)
find_program(VELMORA_DOS_LD NAMES ld REQUIRED)
find_program(VELMORA_DOS_OBJCOPY NAMES objcopy REQUIRED)

set(VELMORA_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(VELMORA_DOS_OBJ_DIR ${VELMORA_DOS_DIR}/obj)
# Without Debian's g++-multilib the C++ headers want gnu/stubs-32.h; an empty
# one after the system's own serves.
file(WRITE ${VELMORA_DOS_DIR}/include/gnu/stubs-32.h "")

set(VELMORA_DOS_FLAGS
  -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -fno-pie -fno-stack-protector -fno-threadsafe-statics -nostdlib -Os -std=c++20
  -ffunction-sections -fdata-sections
  # No frame pointer and a 4-byte stack alignment: nothing here needs more,
  # and the frame set-up and the alignment padding around every call cost
  # a tenth of the code. The first three arguments in registers save as
  # much again: the assembly routines C++ calls are declared with their
  # arguments on the stack (platform/backend.h), and the hook stubs hand a
  # handler its frame both in EAX and on the stack.
  -fomit-frame-pointer -mpreferred-stack-boundary=2 -mregparm=3
  -Wall -Wextra -Wno-missing-field-initializers
  -I${CMAKE_SOURCE_DIR} -idirafter ${VELMORA_DOS_DIR}/include)
# The runtime must not be turned back into calls of itself.
set(VELMORA_DOS_RUNTIME_FLAGS -fno-builtin -fno-tree-loop-distribute-patterns)
# The monitor's own objects (watch/, linked by ZEMWATCH.EXE alone) stay in
# memory all day: compiled for size before speed (9 paragraphs less, 3
# more instructions in an examined open).
set(VELMORA_DOS_MONITOR_FLAGS -Oz)

set(VELMORA_DOS_BACKEND_SOURCES
  ${CMAKE_SOURCE_DIR}/platform/dos/backend.cpp ${CMAKE_SOURCE_DIR}/platform/dos/heap.cpp)
set(VELMORA_DOS_RUNTIME_SOURCES
  ${CMAKE_SOURCE_DIR}/platform/dos/string.cpp ${CMAKE_SOURCE_DIR}/platform/dos/format.cpp
  ${CMAKE_SOURCE_DIR}/platform/dos/divide.cpp)
set(VELMORA_DOS_ASM_SOURCES
  ${CMAKE_SOURCE_DIR}/platform/dos/start.asm ${CMAKE_SOURCE_DIR}/platform/dos/interrupts.asm
  ${CMAKE_SOURCE_DIR}/platform/dos/services.asm ${CMAKE_SOURCE_DIR}/platform/dos/far_memory.asm)

# The object of one source (compiled once for every program that links it).
function(velmora_dos_object src out_var)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  set(obj ${VELMORA_DOS_OBJ_DIR}/${rel}.o)
  get_property(done GLOBAL PROPERTY VELMORA_DOS_OBJECTS)
  if(NOT obj IN_LIST done)
    get_filename_component(dir ${obj} DIRECTORY)
    if(src MATCHES "\\.asm$")
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${VELMORA_NASM} -f elf32 -o ${obj} ${src}
        DEPENDS ${src} COMMENT "DOS: assembling ${rel}" VERBATIM)
    else()
      set(flags ${VELMORA_DOS_FLAGS})
      if(src IN_LIST VELMORA_DOS_RUNTIME_SOURCES)
        list(APPEND flags ${VELMORA_DOS_RUNTIME_FLAGS})
      endif()
      if(rel MATCHES "^watch/")
        list(APPEND flags ${VELMORA_DOS_MONITOR_FLAGS})
      endif()
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${VELMORA_DOS_GXX} ${flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
        DEPENDS ${src} DEPFILE ${obj}.d COMMENT "DOS: compiling ${rel}" VERBATIM)
    endif()
    set_property(GLOBAL APPEND PROPERTY VELMORA_DOS_OBJECTS ${obj})
  endif()
  set(${out_var} ${obj} PARENT_SCOPE)
endfunction()

# The core sources a host target links: the SOURCES of every core library
# (target property VELMORA_CORE, see velmora_core_library) in its link
# closure; the host backend under the platform, the host start-up and the
# other host libraries are passed over.
function(velmora_dos_core_sources target out_var)
  set(pending ${target})
  set(seen)
  set(result)
  while(pending)
    list(POP_FRONT pending t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(core ${t} VELMORA_CORE)
    if(core)
      get_target_property(dir ${t} SOURCE_DIR)
      get_target_property(srcs ${t} SOURCES)
      foreach(s ${srcs})
        get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${dir})
        list(APPEND result ${abs})
      endforeach()
    endif()
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(libs)
        list(APPEND pending ${libs})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES result)
  if(NOT result)
    message(FATAL_ERROR "velmora_dos_core_sources: ${target} links no core library")
  endif()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# velmora_dos_program(TARGET EXE FROM host-target START start.cpp STACK bytes
#                     OLD_CPU_EXIT code [EXTRA paragraphs]): build/dos/EXE, built
#                     by default; on a processor before the 386 it ends at once
#                     with the exit code.
function(velmora_dos_program target)
  cmake_parse_arguments(P "" "EXE;FROM;START;STACK;EXTRA;OLD_CPU_EXIT" "" ${ARGN})
  if(NOT P_EXTRA)
    set(P_EXTRA 0)
  endif()
  velmora_dos_core_sources(${P_FROM} core)
  set(objects)
  foreach(src ${core} ${VELMORA_DOS_BACKEND_SOURCES} ${VELMORA_DOS_RUNTIME_SOURCES}
          ${CMAKE_SOURCE_DIR}/platform/dos/${P_START} ${VELMORA_DOS_ASM_SOURCES})
    velmora_dos_object(${src} obj)
    list(APPEND objects ${obj})
  endforeach()
  string(REPLACE ";" "\n" listing "${objects}")
  file(WRITE ${VELMORA_DOS_DIR}/${P_EXE}.objects "${listing}\n")
  set(script ${CMAKE_SOURCE_DIR}/platform/dos/program.ld)
  set(base ${VELMORA_DOS_OBJ_DIR}/${P_EXE})
  add_custom_command(OUTPUT ${VELMORA_DOS_DIR}/${P_EXE}
    BYPRODUCTS ${base}.elf ${base}.bin ${base}.map
    COMMAND ${VELMORA_DOS_LD} -m elf_i386 -T ${script} --nmagic --no-check-sections --gc-sections
            --defsym=__stack_size=${P_STACK} --defsym=__fixed_extra=${P_EXTRA}
            --defsym=__old_processor_exit=${P_OLD_CPU_EXIT}
            -Map=${base}.map -o ${base}.elf ${objects}
    COMMAND ${VELMORA_DOS_OBJCOPY} -O binary ${base}.elf ${base}.bin
    COMMAND $<TARGET_FILE:mzwrite> ${base}.bin ${VELMORA_DOS_DIR}/${P_EXE}
    DEPENDS ${objects} ${script} mzwrite
    COMMENT "DOS: linking ${P_EXE}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${VELMORA_DOS_DIR}/${P_EXE})
  # The objects are made once, by dos_objects, before any program links:
  # two programs must not compile a shared object at the same time.
  add_dependencies(${target} dos_objects)
  add_test(NAME dos_objects_${target}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/dos-objects-check.sh ${VELMORA_DOS_DIR}/${P_EXE}.objects ${script})
  set_tests_properties(dos_objects_${target} PROPERTIES TIMEOUT 60)
endfunction()

function(velmora_dos_programs)
  velmora_dos_program(dos_install EXE INSTALL.EXE FROM install_program START start_install.cpp STACK 8192
                      OLD_CPU_EXIT 5)
  velmora_dos_program(dos_installs EXE INSTALLS.EXE FROM install_program START start_installs.cpp STACK 8192
                      OLD_CPU_EXIT 5)
  velmora_dos_program(dos_zemwatch EXE ZEMWATCH.EXE FROM zemwatch_program START start_zemwatch.cpp
                      STACK 2048 EXTRA 768 OLD_CPU_EXIT 1)
  get_property(objects GLOBAL PROPERTY VELMORA_DOS_OBJECTS)
  add_custom_target(dos_objects DEPENDS ${objects})
endfunction()

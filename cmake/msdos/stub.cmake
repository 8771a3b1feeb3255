# The MS-DOS stub, as morva_add_stub(TARGET msdos ...) makes it in a build
# with cmake/msdos/toolchain.cmake: freestanding 16-bit code from the
# portable sources, the MS-DOS host and its run-time (src/platform/msdos/:
# start-up, the Ctrl-C entry, the library routines, the linker script),
# linked by ld.lld into an MZ .EXE, TARGET.exe in this build's folder,
# stamped. SPY.EXE, a helper of the MS-DOS tests, is built beside it.

# The stack: a build with MORVA_MSDOS_STACK_PROBE reports its deepest use
# at exit; every mode and method measured at most 518 bytes (building a
# squeezed member's table). The rest is room for the Ctrl-C handler and for
# the interrupt handlers and resident programs that run on a program's
# stack (DOS 2 gives them no stacks of their own).
set(MORVA_MSDOS_STACK_SIZE 4096 CACHE STRING "Bytes of stack in the MS-DOS stub")
option(MORVA_MSDOS_STACK_PROBE "Report the MS-DOS stub's deepest stack use at exit" OFF)
# For size throughout: -Oz, and three arguments in registers (about 1 KB
# fewer); optimised again at link time (about 2 KB fewer). The decoders at
# -O2 or -Os gain nothing measurable in DOSBox.
set(MORVA_MSDOS_OPT -Oz -mregparm=3 CACHE STRING "Optimisation of the MS-DOS stub")
option(MORVA_MSDOS_LTO "Optimise the MS-DOS stub at link time" ON)

# Freestanding 16-bit code: no C++ library (the few headers the portable
# code includes are shims in src/platform/msdos/include), no position
# independence, no stack protector, no floating point.
set(MORVA_MSDOS_FLAGS -march=i386 -ffreestanding -nostdlibinc -fno-pic -fno-pie -fomit-frame-pointer
  -fno-stack-protector -fno-jump-tables -mno-sse -mno-mmx -mno-80387 -fno-unwind-tables)

# A program of the DOS build: linked by ld.lld with the linker script,
# then its load image written as TARGET.exe in this build's folder.
function(morva_msdos_program target stack_size)
  set(rt ${MORVA_ROOT}/src/platform/msdos)
  set_target_properties(${target} PROPERTIES SUFFIX ".elf" POSITION_INDEPENDENT_CODE OFF LINK_DEPENDS ${rt}/stub.ld)
  target_link_options(${target} PRIVATE -nostdlib -static -fuse-ld=lld -Wl,--build-id=none -Wl,--no-eh-frame-hdr
    -Wl,-T,${rt}/stub.ld -Wl,--gc-sections
    -Wl,--defsym=MORVA_STACK_SIZE=${stack_size} -Wl,-Map=${CMAKE_BINARY_DIR}/${target}.map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${target}.exe
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${target}.exe)
endfunction()

function(morva_msdos_stub target)
  set(rt ${MORVA_ROOT}/src/platform/msdos)
  # The Windows host's name conversions are no part of it.
  set(portable ${MORVA_PORTABLE_SOURCES})
  list(FILTER portable EXCLUDE REGEX "/src/platform/windows_map\\.cpp$")
  add_executable(${target} ${MORVA_ROOT}/src/main.cpp ${portable}
    ${MORVA_ROOT}/src/platform/host_msdos.cpp ${rt}/library.cpp ${rt}/crt0.S ${rt}/break.S)
  target_include_directories(${target} PRIVATE ${MORVA_ROOT}/src ${CMAKE_BINARY_DIR}/generated)
  target_include_directories(${target} SYSTEM PRIVATE ${rt}/include)
  add_dependencies(${target} morva_stored_texts)
  target_compile_definitions(${target} PRIVATE MORVA_HOST_MSDOS
    $<$<BOOL:${MORVA_MSDOS_STACK_PROBE}>:MORVA_STACK_PROBE>)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${MORVA_CORE_FLAGS} ${MORVA_MSDOS_OPT} ${MORVA_MSDOS_FLAGS}>)
  if(MORVA_MSDOS_LTO)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-flto>)
    target_link_options(${target} PRIVATE -flto ${MORVA_MSDOS_OPT})
  endif()
  # The decoders as the rest (the project's settings build them -O2), and
  # the library routines as plain code: without the compiler's own idea of
  # them, and not merged into what calls them.
  set_source_files_properties(${MORVA_SPEED_SOURCES} PROPERTIES COMPILE_OPTIONS "${MORVA_MSDOS_OPT}")
  set_source_files_properties(${rt}/library.cpp PROPERTIES COMPILE_OPTIONS "-fno-builtin;-fno-lto")
  morva_msdos_program(${target} ${MORVA_MSDOS_STACK_SIZE})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${MORVA_STAMP} ${CMAKE_BINARY_DIR}/${target}.exe
    COMMENT "Stamping the stub's length into ${target}.exe")

  add_executable(spy ${MORVA_ROOT}/tests/msdos/spy/spy.cpp ${MORVA_ROOT}/tests/msdos/spy/hook.S ${rt}/crt0.S)
  target_compile_options(spy PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MORVA_CORE_FLAGS} -Oz ${MORVA_MSDOS_FLAGS}>)
  morva_msdos_program(spy 2048)
endfunction()

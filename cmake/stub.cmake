# The stub's sources, the settings every program of the project is built
# with, and morva_add_stub(), which makes the stub for one host with the
# one list of the stub's flags: the native stub in the main build, and the
# stubs for other machines and for Windows as builds of cmake/stub/ with
# their tool chains.
#
# MORVA_PORTABLE_SOURCES: everything under src/ (one folder per layer) but
# the program entry and the host files (src/platform/host_*.cpp). A
# program links the portable code with exactly one host: a stub with its
# own, morva-make with the POSIX host, the unit tests with the test double
# (tests/support/fake_host.cpp).

get_filename_component(MORVA_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(GLOB_RECURSE MORVA_PORTABLE_SOURCES CONFIGURE_DEPENDS
  ${MORVA_ROOT}/src/platform/*.cpp
  ${MORVA_ROOT}/src/base/*.cpp
  ${MORVA_ROOT}/src/texts/*.cpp
  ${MORVA_ROOT}/src/archive/*.cpp
  ${MORVA_ROOT}/src/decode/*.cpp
  ${MORVA_ROOT}/src/driver/*.cpp)
list(FILTER MORVA_PORTABLE_SOURCES EXCLUDE REGEX "/src/platform/host_[^/]*\\.cpp$")
# The MS-DOS host's run-time (src/platform/msdos/), which only its stub has.
list(FILTER MORVA_PORTABLE_SOURCES EXCLUDE REGEX "/src/platform/msdos/")

# Built without exceptions and RTTI, in sections that the linker can drop
# when unused.
set(MORVA_CORE_FLAGS -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics)

# The inner loops are built for speed; the rest of the stub for size.
set(MORVA_SPEED_SOURCES
  ${MORVA_ROOT}/src/decode/lzw.cpp
  ${MORVA_ROOT}/src/decode/squeeze.cpp
  ${MORVA_ROOT}/src/decode/output_stage.cpp
  ${MORVA_ROOT}/src/decode/crc16.cpp
  ${MORVA_ROOT}/src/decode/dispatch.cpp
  ${MORVA_ROOT}/src/decode/copy.cpp
  ${MORVA_ROOT}/src/archive/byte_source.cpp)

# The settings of every program of the project, in the main build and in a
# build of the stub alone: C++20, warnings as errors, and for an ELF
# target hardening as Debian builds its programs: position-independent
# executables, relocations read-only after start-up with every symbol bound
# then, stack protector, fortified library calls, no executable stack (the
# stub reads files from strangers); 64-bit file offsets and times on 32-bit
# machines as well (archives up to 4 GiB, member dates up to 2107).
# MORVA_FORTIFY: the fortified calls, for the programs that are shipped (the
# tests ignore results on purpose); they need the optimiser, and the
# sanitizers check the same.
macro(morva_project_settings)
  set(CMAKE_CXX_STANDARD 20)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(CMAKE_CXX_EXTENSIONS OFF)
  if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
  endif()
  option(MORVA_STRIP "Strip the stub's symbols" ON)
  # The buffer sizes (src/platform/sizes.h): empty for the host's own,
  # "dos" for the MS-DOS sizes on this host, to test them here.
  set(MORVA_SIZES "" CACHE STRING "Buffer sizes: empty for the host's own, dos for the MS-DOS sizes")
  if(MORVA_SIZES STREQUAL "dos")
    add_compile_definitions(MORVA_SIZES_DOS)
  elseif(NOT MORVA_SIZES STREQUAL "")
    message(FATAL_ERROR "MORVA_SIZES is empty or dos, not '${MORVA_SIZES}'")
  endif()
  add_compile_options(-Wall -Wextra -Werror)
  set(MORVA_FORTIFY)
  if(NOT WIN32)
    add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
    add_compile_options(-fstack-protector-strong)
    add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
    if(NOT MORVA_SANITIZE)
      set(MORVA_FORTIFY -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    endif()
  endif()
  if(MORVA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  else()
    set_source_files_properties(${MORVA_SPEED_SOURCES} PROPERTIES COMPILE_OPTIONS -O2)
  endif()
endmacro()

# morva_add_stub(TARGET HOST)
#   The stub for HOST (the host file src/platform/host_HOST.cpp) as the
#   executable TARGET of this build, stamped with its length.
# morva_add_stub(TARGET HOST BINARY_DIR DIR [TOOLCHAIN FILE] [CMAKE_ARGS ...])
#   The same stub made by a build of cmake/stub/ in DIR, with the tool
#   chain FILE or the compiler the CMAKE_ARGS give; the stub is
#   DIR/morva-stub (.exe on Windows), stamped. TARGET is that build, run
#   with this build's tools (morva-stamp, morva-scramble-texts).
function(morva_add_stub target host)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BINARY_DIR;TOOLCHAIN" "CMAKE_ARGS")
  if(arg_BINARY_DIR)
    include(ExternalProject)
    set(args ${arg_CMAKE_ARGS})
    if(arg_TOOLCHAIN)
      list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${arg_TOOLCHAIN})
    endif()
    # Under make, the stub's build shares the outer build's jobs.
    set(build ${CMAKE_COMMAND} --build <BINARY_DIR>)
    if(CMAKE_GENERATOR MATCHES "Makefiles")
      set(build $(MAKE))
    endif()
    ExternalProject_Add(${target}
      SOURCE_DIR ${MORVA_ROOT}/cmake/stub
      BINARY_DIR ${arg_BINARY_DIR}
      CMAKE_ARGS ${args} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DMORVA_HOST=${host}
        -DMORVA_HOST_TOOLS=${CMAKE_BINARY_DIR} -DMORVA_VERSION=${PROJECT_VERSION}
      BUILD_COMMAND ${build}
      INSTALL_COMMAND ""
      BUILD_ALWAYS TRUE
      DEPENDS morva-stamp morva-scramble-texts)
    return()
  endif()

  if(host STREQUAL "msdos")
    # Freestanding 16-bit code with a run-time and linker script of its own.
    include(${MORVA_ROOT}/cmake/msdos/stub.cmake)
    morva_msdos_stub(${target})
    return()
  endif()

  set(sources ${MORVA_ROOT}/src/main.cpp ${MORVA_ROOT}/src/platform/host_${host}.cpp)
  if(MORVA_SANITIZE)
    # The portable code as the tests have it, with the sanitizers.
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE morva_portable)
  else()
    # The host's file last, as the program entry comes first.
    add_executable(${target} ${MORVA_ROOT}/src/main.cpp ${MORVA_PORTABLE_SOURCES}
      ${MORVA_ROOT}/src/platform/host_${host}.cpp)
    target_include_directories(${target} PRIVATE ${MORVA_ROOT}/src ${CMAKE_BINARY_DIR}/generated)
    add_dependencies(${target} morva_stored_texts)
    # Without alignment padding and vectorised loops, which cost more than
    # a kilobyte and gain nothing measurable in the decoders. -Oz for what
    # runs once per member or run (the decoders are built -O2): 380 bytes
    # less than -Os, and the Windows stub within 48 KiB.
    target_compile_options(${target} PRIVATE -Oz -fno-tree-vectorize
      -falign-functions=1 -falign-loops=1 -fno-jump-tables)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -falign-jumps=1 -falign-labels=1)
    endif()
    target_compile_options(${target} PRIVATE ${MORVA_CORE_FLAGS} ${MORVA_FORTIFY})
    # Link-time optimisation (about 1 KB).
    include(CheckIPOSupported)
    check_ipo_supported(RESULT ipo LANGUAGES CXX)
    if(ipo)
      set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION TRUE)
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # Clang optimises at link time at the link command's level: for
        # size, as the functions say for themselves (the decoders' are
        # built -O2).
        target_link_options(${target} PRIVATE -Os)
      endif()
    endif()
    # The C++ and GCC run-time pieces linked in, unused sections dropped.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,-O1)
    if(WIN32)
      # KERNEL32 and the C runtime DLL only; no time stamp in the header,
      # so equal sources give equal files. No stack protector: mingw-w64
      # would need its DLL.
      target_compile_options(${target} PRIVATE -fno-stack-protector)
      target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
      target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
    else()
      # Library calls through the global offset table, bound at start,
      # instead of a procedure linkage table; segments packed without page
      # padding between them (8 KB); no spare slots in the dynamic section
      # (nothing edits the program after it is linked but the stamp, which
      # writes a constant).
      target_compile_options(${target} PRIVATE -fno-plt)
      target_link_options(${target} PRIVATE -Wl,-z,noseparate-code -Wl,--no-eh-frame-hdr)
      # Relative relocations packed into a bitmap (DT_RELR, glibc 2.36):
      # about 800 bytes fewer, where the linker has them for the machine.
      if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
        target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
        # No unwind tables for the linker's own stubs (the program unwinds
        # nothing).
        target_link_options(${target} PRIVATE -Wl,--no-ld-generated-unwind-info)
        # The start files' hooks for profiling and transactional memory
        # stay unresolved, as they would be at run time, instead of
        # becoming imports.
        target_link_options(${target} PRIVATE -Wl,-z,nodynamic-undefined-weak)
      endif()
      target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,--hash-style=gnu -Wl,--build-id=none
        -Wl,--spare-dynamic-tags=0)
    endif()
    # Stripped of its symbols and of the compilers' version notes
    # (.comment), as Debian strips its programs.
    if(MORVA_STRIP)
      target_link_options(${target} PRIVATE -s)
      if(CMAKE_STRIP AND NOT WIN32)
        add_custom_command(TARGET ${target} POST_BUILD
          COMMAND ${CMAKE_STRIP} --remove-section=.comment $<TARGET_FILE:${target}>)
      endif()
    endif()
  endif()
  # Writes the stub's own length into its marked constant after linking.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${MORVA_STAMP} $<TARGET_FILE:${target}>
    COMMENT "Stamping the stub's length into ${target}")
endfunction()

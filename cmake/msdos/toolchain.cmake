# The MS-DOS stub's tool chain: clang for 16-bit real-mode code (-m16: 386
# instructions with size prefixes), freestanding, linked by ld.lld with the
# stub's own linker script into an MZ .EXE. Nothing of the host's C or C++
# library is used.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
if(NOT MORVA_MSDOS_CLANG)
  find_program(MORVA_MSDOS_CLANG NAMES clang++ REQUIRED)
endif()
if(NOT MORVA_MSDOS_LLD)
  find_program(MORVA_MSDOS_LLD NAMES ld.lld REQUIRED)
endif()
# The Linux triple (what -m16 gives) only so that clang drives ld.lld
# itself; nothing of Linux is used.
set(CMAKE_CXX_COMPILER ${MORVA_MSDOS_CLANG})
set(CMAKE_ASM_COMPILER ${MORVA_MSDOS_CLANG})
set(CMAKE_CXX_COMPILER_TARGET i386-pc-linux-code16)
set(CMAKE_ASM_COMPILER_TARGET i386-pc-linux-code16)
# The compiler checks build a library: there is nothing to link a test
# program with.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

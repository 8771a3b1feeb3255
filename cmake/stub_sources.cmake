# The stub's sources and the compile flags every build of them shares: the
# native stub, the tests' copy of the core, and the Windows stub.
#
# MORVA_PORTABLE_SOURCES: everything under src/ (one folder per layer) but
# the program entry and the host layers (src/platform/host_*.cpp); each build adds its own host.

get_filename_component(MORVA_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(GLOB_RECURSE MORVA_PORTABLE_SOURCES CONFIGURE_DEPENDS
  ${MORVA_ROOT}/src/platform/*.cpp
  ${MORVA_ROOT}/src/base/*.cpp
  ${MORVA_ROOT}/src/texts/*.cpp
  ${MORVA_ROOT}/src/archive/*.cpp
  ${MORVA_ROOT}/src/decode/*.cpp
  ${MORVA_ROOT}/src/driver/*.cpp)
list(FILTER MORVA_PORTABLE_SOURCES EXCLUDE REGEX "/src/platform/host_[^/]*\\.cpp$")
# The MS-DOS stub's start-up and library routines (src/platform/msdos/).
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
  ${MORVA_ROOT}/src/decode/dispatch.cpp
  ${MORVA_ROOT}/src/archive/byte_source.cpp)

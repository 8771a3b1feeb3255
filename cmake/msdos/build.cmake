# morva-stub-dos.exe, whenever clang and ld.lld are present: built in
# build/msdos/ by cmake/msdos/ as an external project, then copied here
# and stamped like the other stubs.
option(MORVA_MSDOS "Build morva-stub-dos.exe when clang and ld.lld are present" ON)
find_program(MORVA_MSDOS_CLANG NAMES clang++)
find_program(MORVA_MSDOS_LLD NAMES ld.lld)
if(MORVA_MSDOS AND MORVA_MSDOS_CLANG AND MORVA_MSDOS_LLD AND TARGET morva_stored_texts AND NOT MORVA_SANITIZE)
  include(ExternalProject)
  set(MORVA_MSDOS_STUB ${CMAKE_BINARY_DIR}/morva-stub-dos.exe)
  ExternalProject_Add(morva-stub-dos
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/msdos
    BINARY_DIR ${CMAKE_BINARY_DIR}/msdos
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/msdos/toolchain.cmake
      -DMORVA_MSDOS_CLANG=${MORVA_MSDOS_CLANG} -DMORVA_MSDOS_LLD=${MORVA_MSDOS_LLD}
      -DCMAKE_BUILD_TYPE=Release -DMORVA_GENERATED_DIR=${CMAKE_BINARY_DIR}/generated
    BUILD_ALWAYS ON
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/morva-stub-dos.exe ${MORVA_MSDOS_STUB}
      COMMAND $<TARGET_FILE:morva-stamp> ${MORVA_MSDOS_STUB}
    BUILD_BYPRODUCTS ${MORVA_MSDOS_STUB}
    DEPENDS morva_stored_texts morva-stamp)
  # morva-make --target dos finds it beside itself.
  add_dependencies(morva-make morva-stub-dos)
endif()

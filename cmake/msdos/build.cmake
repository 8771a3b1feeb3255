# morva-stub-dos.exe, whenever clang and ld.lld are present: built in
# build/msdos/ by morva_add_stub() with cmake/msdos/toolchain.cmake, then
# copied here, where morva-make --target dos finds it.
option(MORVA_MSDOS "Build morva-stub-dos.exe when clang and ld.lld are present" ON)
find_program(MORVA_MSDOS_CLANG NAMES clang++)
find_program(MORVA_MSDOS_LLD NAMES ld.lld)
if(MORVA_MSDOS AND MORVA_MSDOS_CLANG AND MORVA_MSDOS_LLD AND NOT MORVA_SANITIZE)
  set(MORVA_MSDOS_STUB ${CMAKE_BINARY_DIR}/morva-stub-dos.exe)
  morva_add_stub(morva-stub-dos msdos BINARY_DIR ${CMAKE_BINARY_DIR}/msdos
    TOOLCHAIN ${CMAKE_SOURCE_DIR}/cmake/msdos/toolchain.cmake
    CMAKE_ARGS -DMORVA_MSDOS_CLANG=${MORVA_MSDOS_CLANG} -DMORVA_MSDOS_LLD=${MORVA_MSDOS_LLD})
  ExternalProject_Add_Step(morva-stub-dos copy
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/morva-stub.exe ${MORVA_MSDOS_STUB}
    DEPENDEES build
    BYPRODUCTS ${MORVA_MSDOS_STUB}
    ALWAYS TRUE)
  add_dependencies(morva-make morva-stub-dos)
endif()

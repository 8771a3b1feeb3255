# Installing: morva-make on the PATH, the stubs in the directory of
# architecture-dependent helper files, and the manual pages.
#
#   PREFIX/bin/morva-make
#   PREFIX/lib/morva/morva-stub        (and morva-stub.exe, morva-stub-dos.exe
#                                       when they were built)
#   PREFIX/share/man/man1/morva-make.1.gz, morva-stub.1.gz
#
# morva-make finds its stubs beside itself (the build folder) or at the
# same relative place from its own directory (an installed tree).

include(GNUInstallDirs)
set(MORVA_STUB_INSTALL_DIR lib/morva)
file(RELATIVE_PATH MORVA_STUB_RELATIVE_DIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${MORVA_STUB_INSTALL_DIR})
target_compile_definitions(morva-make PRIVATE
  MORVA_VERSION="${PROJECT_VERSION}"
  MORVA_STUB_RELATIVE_DIR="${MORVA_STUB_RELATIVE_DIR}")

install(TARGETS morva-make RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The stubs are copied as they are: as files, not targets, so that neither
# --strip nor a package build rewrites them. Their stamped length must stay
# their length.
install(PROGRAMS $<TARGET_FILE:morva-stub> DESTINATION ${MORVA_STUB_INSTALL_DIR})
# The Windows stub is built only where its cross compiler is; morva-make
# copies its bytes, so it is not executable here.
install(FILES ${CMAKE_BINARY_DIR}/morva-stub.exe DESTINATION ${MORVA_STUB_INSTALL_DIR} OPTIONAL)
# So is the MS-DOS stub, built where clang and ld.lld are.
install(FILES ${CMAKE_BINARY_DIR}/morva-stub-dos.exe DESTINATION ${MORVA_STUB_INSTALL_DIR} OPTIONAL)

# Manual pages, compressed as Debian wants them (-n: no name or time in the
# gzip header, so a rebuild gives the same bytes).
set(MORVA_MAN_PAGES morva-make morva-stub)
set(MORVA_MAN_OUTPUTS)
foreach(page IN LISTS MORVA_MAN_PAGES)
  set(source ${CMAKE_SOURCE_DIR}/man/${page}.1)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND MORVA_MAN_OUTPUTS ${output})
endforeach()
add_custom_target(morva_man_pages ALL DEPENDS ${MORVA_MAN_OUTPUTS})
# Whoever builds just the programs (scripts/demo.sh) can install them too.
add_dependencies(morva-make morva_man_pages)
install(FILES ${MORVA_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: cpack -G DEB --config build/CPackConfig.cmake
#
# One binary package, morva, holding what the install rules install under
# /usr, plus the copyright file and changelog that every Debian package
# carries (an install component of their own, left out of cmake --install).
# Its dependencies are computed from the programs by dpkg-shlibdeps.

set(MORVA_DEB_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/morva)
set(MORVA_DEB_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${MORVA_DEB_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${MORVA_DEB_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(morva_deb_changelog ALL DEPENDS ${MORVA_DEB_CHANGELOG})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${MORVA_DEB_CHANGELOG}
  DESTINATION ${MORVA_DEB_DOC_DIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(MORVA_DEB_MAINTAINER "morva maintainers <maintainers@morva.invalid>" CACHE STRING
  "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting archives in the ARC format")
set(CPACK_PACKAGE_DESCRIPTION
  "morva-make packs files into a self-extracting archive: a small stub program
followed by an archive in the ARC format (stored, packed, squeezed, crunched
or squashed members, optionally scrambled with a password) and a comment.
Running the file extracts, tests, lists, types or prints its members, with
the command line of the DOS original. Stubs for POSIX systems and, when
built, for Windows and for MS-DOS (a 386 or later) are included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The whole default install and the Debian files, into one package.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};morva;Unspecified;/"
  "${CMAKE_BINARY_DIR};morva;debian;/")
# Strips what install(TARGETS) installs (morva-make); the stubs are
# installed as plain files and keep their bytes.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORVA_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)

# The Debian package: `cpack -G DEB` in a build configured with
# CMAKE_INSTALL_PREFIX=/usr makes vistrel_<version>_<architecture>.deb of
# everything that `cmake --install` puts below the prefix. Only such a build
# puts the libraries in /usr/lib/<multiarch> and leaves the programs without
# a search path of their own. cmake/build_deb.sh configures, builds and packs
# with Debian's build flags; `./build.sh package` runs it.
#
# CPack installs into a staging root through DESTDIR, so that every install
# step sees the prefix that the files will have: the image registry entry
# that tools/vistrel-register writes names /usr/lib/<multiarch>/libVistrel.so,
# not the staging directory, and nothing is written outside the staging root
# (no home directory's registry) while the package is made. Installing the
# package runs no script of ours either: the registry entry is one of its
# files.

set(VISTREL_PACKAGE_MAINTAINER "Vistrel maintainers <maintainers@vistrel.invalid>"
  CACHE STRING "The Maintainer field of the Debian package: a name and a mail address")

# What a Debian package carries in its documents directory beside the
# README: the copyright, and the changelog compressed as the manual pages are.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nkf changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Compressing the changelog")
add_custom_target(package-changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  ${PROJECT_SOURCE_DIR}/docs/prefsctl.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shaded 3D eyes that follow the mouse pointer")
set(CPACK_PACKAGE_DESCRIPTION [=[
Vistrel opens a window holding a panel of shaded 3D eyeballs that turn to
look at the mouse pointer anywhere on the screen, and roll about on their
own when the pointer rests. The eyes are drawn by a small software renderer
of its own into an 8-bit palette bitmap. The panel can be dragged out by its
handle into the replicant shelf, where it keeps running, and the window
reopens where it was left.

The package holds the programs vistrel, replicant-shelf, prefsctl (which
looks into and mends the settings that programs keep in Vistrel's
preferences store), render-eye and vistrel-register; the program's image and
the platform and preferences libraries, with their headers, the pkg-config
module vistrel-prefs and the CMake package Vistrel.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian/RequireUsrPrefix.cmake)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# Directories as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VISTREL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are what dpkg-shlibdeps finds the programs and libraries
# need; the shlibs file tells other packages' dpkg-shlibdeps about ours.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Libraries in /usr/lib ask for the dynamic linker's cache to be made anew.
# (CPack adds postinst and postrm scripts that run ldconfig as well.)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# Read by cpack before it packs: a Debian package installs into /usr, and
# only a build configured for /usr puts its files where Debian has them.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package is made from a build configured with "
    "-DCMAKE_INSTALL_PREFIX=/usr; this one installs into ${CPACK_PACKAGING_INSTALL_PREFIX}. "
    "cmake/build_deb.sh (./build.sh package) makes one.")
endif()

# The Debian package, built by CPack from the install rules of Install.cmake (`make package`).
set(KOVALIN_PACKAGE_MAINTAINER "Kovalin developers <kovalin@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovalin)
set(CPACK_PACKAGE_VENDOR "Kovalin developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# SPDX identifier of Kovalin's licence; packaging/copyright holds the texts.
set(KOVALIN_LICENSE MIT)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT ${KOVALIN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for sprite animations stored in grid FLC files")
# Lines stay under 80 columns, as Debian wants them in the control file.
set(CPACK_PACKAGE_DESCRIPTION
    "Kovalin shows a sprite animation stored in a FLIC file of the FLC variant\n"
    "whose frames form a grid: each row one of eight compass directions, each\n"
    "column one step of a cycle. It paints the whole sprite sheet with its\n"
    "transparent colour masked out and plays the chosen direction beside it,\n"
    "steered by eight compass buttons.\n"
    "\n"
    "The package also holds kovalin-sheet, which prints a file's geometry and\n"
    "exports its sprite sheet as a PNG image from the command line, and\n"
    "kovalin-thumbnailer, which gives file managers a thumbnail of each sprite.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build tree; the package gets stripped programs.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KOVALIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the library packages the programs link (libqt6widgets6, libpng16-16, ...)
# with the versions they need; the architecture comes from dpkg.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)

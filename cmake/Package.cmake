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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and sprite-sheet tool for FLIC animations")
# Lines stay under 80 columns, as Debian wants them in the control file.
set(CPACK_PACKAGE_DESCRIPTION
    "Kovalin plays FLIC animations, FLI and FLC files alike. In a grid FLC file\n"
    "the frames form a grid: each row one of eight compass directions, each\n"
    "column one step of a cycle. For such a file Kovalin paints the whole sprite\n"
    "sheet with its transparent colour masked out and plays the chosen direction\n"
    "beside it, steered by eight compass buttons. Every other FLI or FLC file\n"
    "plays at its own speed, each frame in its own palette.\n"
    "\n"
    "The package also holds kovalin-sheet, which works on the same files from the
"
    "command line, one at a time or whole folders: info prints a file's geometry,
"
    "export writes its sprite sheet as a PNG image (with engine JSON), anim writes
"
    "a direction as an animated GIF or WebP, and pack puts an edited PNG sheet
"
    "back into a grid FLC file; and kovalin-thumbnailer, which gives file managers
"
    "a thumbnail of each animation.")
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

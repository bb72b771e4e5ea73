# `make package`: a .deb of what `cmake --install` installs (the program,
# the command-line tool and the desktop files of data/), with its Debian
# dependencies worked out by dpkg-shlibdeps from the binaries themselves.
# The package installs under the configured prefix, which the desktop entry
# names: `make package` configures /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qzdoc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "document book maker and reader")
set(CPACK_PACKAGE_DESCRIPTION
    "Gathers web pages, text, Office files, PDF, pictures, media and CHM files into one Book file: a tree of Directories that can be edited, read, searched and published as a reader, a CHM file or a web site.")
set(CPACK_PACKAGE_CONTACT "qzdoc developers <qzdoc@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not pull in by themselves: the web engine's helper
# process, the X11 screen plugin, the media backends.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, qt6-qpa-plugins, shared-mime-info, xdg-utils")
# Office Pages, the CHM compiler, Chinese glyphs and more picture formats are
# wanted but the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libreoffice-writer-nogui, libreoffice-calc-nogui, libreoffice-impress-nogui, fp-utils, fonts-wqy-microhei, qt6-image-formats-plugins")
include(CPack)

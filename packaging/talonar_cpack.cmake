# The Debian package: talonar_<version>_<arch>.deb, made by CPack from the
# install tree. scripts/package.sh configures a Release tree and runs cpack.

set(TALONAR_PACKAGE_MAINTAINER "Talonar maintainers <maintainers@talonar.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talonar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TALONAR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recover a receipt left open on a fiscal registrar")
set(programs "the window (talonar)")
if(TARGET talonar-cli)
  string(APPEND programs ",\na command line for scripts and SSH sessions (talonar-cli)")
endif()
# Lines of the long description stay under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Talonar talks to a shop's fiscal registrar (a fiscal cash printer on a\n"
    "serial port) and brings a receipt that was left open to an end: it shows\n"
    "which receipt is open and how much is accumulated and paid on it, then\n"
    "cancels the receipt, or pays the rest and closes it.\n"
    "\n"
    "The package holds ${programs}\n"
    "and a registrar simulator on a pseudo-terminal (talonar-sim) for trying\n"
    "them without the hardware.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt 6 and the C++ runtime come from dpkg-shlibdeps; the font is not linked
# but the form is laid out for its metrics.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# lintian finds no error and no warning in the package; the one
# informational tag left, binary-has-unneeded-section .comment, is the
# compiler's version note, which CMake's strip keeps.
include(CPack)

# The Debian package (make package, or cpack -G DEB in the build folder): the
# program, its manual page, the library with its headers, the CMake package and the
# pkg-config file, installed under /usr. The version is the project's.
set(OVSIFT_MAINTAINER "ovsift maintainers <maintainers@users.noreply.c-seed-94e01657.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ovsift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OVSIFT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "filter for the read overlaps of a FALCON genome assembly")
set(CPACK_PACKAGE_DESCRIPTION
    "ovsift reads the reads (preads4falcon.fasta) and the overlaps (preads.ovl) of a\n"
    "FALCON assembly, removes overlaps and whole reads in a fixed sequence of stages\n"
    "and writes the surviving overlap lines unchanged, ready for FALCON's graph step.\n"
    "Inputs may be compressed with gzip, bzip2 or xz.\n"
    "The package also holds the static library ovsiftlib with its headers, a CMake\n"
    "package (find_package(ovsift)) and a pkg-config file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # ovsift_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OVSIFT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtimes come from dpkg-shlibdeps; the compression programs are run
# as child processes, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gzip, bzip2, xz-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "isal, pigz, lbzip2, zstd")
# The library's headers include <uthash.h>.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "uthash-dev")

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/demo-out/" "/bench/data/" "/bench/out/")

include(CPack)

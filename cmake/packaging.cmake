# The bash completions and the Debian package. Included at the end of the
# top-level CMakeLists.txt, once every program's target and install rule is
# known: the package holds whatever `cmake --install` puts in place.
#
#   cmake --build build --target package   ->  build/sysop_VERSION_ARCH.deb

# bash-completion loads a command's completion from a file of the command's
# own name in this folder the first time the command is completed.
set(SYSOP_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/sysop DESTINATION ${SYSOP_COMPLETIONS_DIR})
if(TARGET sysop-users)
  install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/sysop-users DESTINATION ${SYSOP_COMPLETIONS_DIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sysop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The sysop developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen editor of a bulletin board's caller file")
# The extended description, below the summary: dpkg wants lines of
# under 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "sysop keeps a bulletin board's caller file (user.bbs, 180-byte records
shared with the running board) on a fixed 24 x 80 form: paging, editing,
finding callers, marking old callers and purging them crash-safely.
.
sysop-users does the same from the shell and cron: list, export, import,
check, sweep, purge and unpurge.")
# Debian's own layout: the programs in /usr/bin, the help file, the manual
# pages and the completions under /usr/share. The programs look for the
# help file relative to themselves, so the prefix they were built for does
# not matter.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(SYSOP_PACKAGE_MAINTAINER "The sysop developers <sysop@localhost>" CACHE STRING
  "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SYSOP_PACKAGE_MAINTAINER})
# The dependencies are read off the programs' libraries by dpkg-shlibdeps
# (Debian's dpkg-dev), so they follow the build: a sanitizer build depends
# on the sanitizer runtimes, a normal one on the C library alone.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SQLite is loaded at its first use rather than linked, so no library
# tells of it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0")
# The debugging symbols stay in the build tree, out of the package.
set(CPACK_STRIP_FILES ON)
find_program(SYSOP_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT SYSOP_DPKG_SHLIBDEPS)
  message(STATUS "dpkg-shlibdeps not found (Debian's dpkg-dev): the package target will fail")
endif()
include(CPack)

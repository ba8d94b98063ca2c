# What `cmake --install` puts where (GNUInstallDirs, so that any prefix
# works), and the Debian package that `cpack -G DEB` makes of it.
include(GNUInstallDirs)

foreach(program tmbldoor tmblcfg)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The game's own texts and the demo node are data the programs' users copy
# from, so they live in the data directory (share/tumbler), which a system
# that drops share/doc still has; the documentation directory holds the
# README, the host recipes, the picture and the copyright file.
set(OST_DATADIR ${CMAKE_INSTALL_DATADIR}/tumbler)
# Who answers for the package, in the package and its copyright file.
set(OST_MAINTAINER "Tumbler maintainers <maintainers@users.noreply.c-seed-fa4807a8.example>")

# The manuals name the documentation and data directories, which are known
# only when installing (cpack installs under its own prefix), so they are
# filled in and compressed then.
install(CODE "
  set(ost_man_sources \"${CMAKE_SOURCE_DIR}/man/tmbldoor.1.in;${CMAKE_SOURCE_DIR}/man/tmblcfg.1.in\")
  set(ost_mandir \"${CMAKE_INSTALL_MANDIR}/man1\")
  set(ost_docdir \"${CMAKE_INSTALL_DOCDIR}\")
  set(ost_datadir \"${OST_DATADIR}\")
  set(ost_version \"${PROJECT_VERSION}\")
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_man_pages.cmake)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${OST_DATADIR}/demo)
install(FILES ${CMAKE_SOURCE_DIR}/demo/TMBLER.SCR ${CMAKE_SOURCE_DIR}/demo/TMBLER.HLP DESTINATION ${OST_DATADIR})
# The README's picture where its link looks; the README and the host
# recipes without what only the source tree has.
install(FILES ${CMAKE_SOURCE_DIR}/docs/vault.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
configure_file(${CMAKE_SOURCE_DIR}/docs/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(CODE "
  set(ost_documents \"${CMAKE_SOURCE_DIR}/README.md;${CMAKE_SOURCE_DIR}/docs/HOSTS.md\")
  set(ost_docdir \"${CMAKE_INSTALL_DOCDIR}\")
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_readme.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tumbler)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${OST_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OST_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vault-cracking door game for PCBoard-style BBSes")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tumbler is a door game: a PCBoard-style bulletin board system starts\n\
tmbldoor while a caller is on line, and the caller tries to open a vault\n\
with a combination of three numbers. tmblcfg writes the game's\n\
configuration. The game's texts and a demo node are in /usr/share/tumbler.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The package's architecture is its programs': a cross build's is that of
# its target (cmake/toolchains/), a native build's dpkg's own.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE OST_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
else()
  execute_process(COMMAND dpkg --print-architecture
                  OUTPUT_VARIABLE OST_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(OST_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${OST_DEB_ARCHITECTURE})
endif()
# The libraries the programs link are found by dpkg-shlibdeps. ncurses is
# not linked: the door loads it when it draws the sysop's mirror, so it is
# named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6 (>= 6.1)")
include(CPack)

# What `cmake --install` puts where (GNUInstallDirs, so that any prefix
# works), and the Debian package that `cpack -G DEB` makes of it.
include(GNUInstallDirs)

foreach(program tmbldoor tmblcfg)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The manuals name the documentation directory, which is known only when
# installing (cpack installs under its own prefix), so they are filled in
# and compressed then.
install(CODE "
  set(ost_man_sources \"${CMAKE_SOURCE_DIR}/man/tmbldoor.1.in;${CMAKE_SOURCE_DIR}/man/tmblcfg.1.in\")
  set(ost_mandir \"${CMAKE_INSTALL_MANDIR}/man1\")
  set(ost_docdir \"${CMAKE_INSTALL_DOCDIR}\")
  set(ost_version \"${PROJECT_VERSION}\")
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_man_pages.cmake)

# The demo node as a whole, and the game's own texts, the README and the
# host recipes beside
# it for a sysop who sets up a board of his own.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/demo)
install(FILES ${CMAKE_SOURCE_DIR}/demo/TMBLER.SCR ${CMAKE_SOURCE_DIR}/demo/TMBLER.HLP
              ${CMAKE_SOURCE_DIR}/docs/HOSTS.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's picture where its link looks; the README itself without
# what only the source tree has.
install(FILES ${CMAKE_SOURCE_DIR}/docs/vault.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(CODE "
  set(ost_readme \"${CMAKE_SOURCE_DIR}/README.md\")
  set(ost_docdir \"${CMAKE_INSTALL_DOCDIR}\")
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_readme.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tumbler)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tumbler maintainers <tumbler@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vault-cracking door game for PCBoard-style BBSes")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tumbler is a door game: a PCBoard-style bulletin board system starts\n\
tmbldoor while a caller is on line, and the caller tries to open a vault\n\
with a combination of three numbers. tmblcfg writes the game's\n\
configuration. A demo node is in /usr/share/doc/tumbler/demo.")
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
# The libraries the programs link are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

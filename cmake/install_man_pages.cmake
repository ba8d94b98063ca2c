# Run by `cmake --install`: fills the documentation and data directories
# and the version into each manual and installs it compressed, as Debian
# keeps them. Set by the install rules: ost_man_sources, ost_mandir,
# ost_docdir, ost_datadir, ost_version.
foreach(kind docdir datadir)
  string(TOUPPER ${kind} upper)
  if(IS_ABSOLUTE "${ost_${kind}}")
    set(${upper} "${ost_${kind}}")
  else()
    set(${upper} "${CMAKE_INSTALL_PREFIX}/${ost_${kind}}")
  endif()
endforeach()
set(VERSION "${ost_version}")
if(IS_ABSOLUTE "${ost_mandir}")
  set(mandir "$ENV{DESTDIR}${ost_mandir}")
else()
  set(mandir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ost_mandir}")
endif()

foreach(source ${ost_man_sources})
  get_filename_component(page "${source}" NAME_WLE)  # tmbldoor.1
  message(STATUS "Installing: ${mandir}/${page}.gz")
  configure_file("${source}" "${mandir}/${page}" @ONLY)
  execute_process(COMMAND gzip -9nf "${mandir}/${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${mandir}/${page}")
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${mandir}/${page}.gz")
endforeach()

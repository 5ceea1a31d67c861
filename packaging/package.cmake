# Included from the top CMakeLists.txt, after the install() lines.
# The installed copy is stripped even without --strip; build/flippath keeps
# its symbols for the profilers.
if(CMAKE_STRIP)
  install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:flippath>\"
                    RESULT_VARIABLE strip_status)
    if(NOT strip_status EQUAL 0)
      message(FATAL_ERROR \"strip failed on the installed flippath\")
    endif()")
endif()

# The Debian package, built by `cpack -G DEB` or the package target, from
# the static build only, whose binary needs no other package: the stripped
# binary, the man page and a changelog gzipped as Debian wants them, and the
# licence as the package's copyright file. The package's own files are in the
# deb component, which plain `cmake --install` leaves out, and the package
# leaves out the man component, the man page as plain `cmake --install` puts it.
if(NOT FLIPPATH_SANITIZE AND NOT FLIPPATH_FUZZ)
  find_program(FLIPPATH_GZIP gzip REQUIRED)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The flippath authors <noreply@flippath.invalid>")
  configure_file(packaging/changelog.in packaging/changelog @ONLY)
  # Gzips source at build time, without its name or time, for destination.
  function(install_gzipped source destination)
    get_filename_component(name ${source} NAME)
    set(copy ${PROJECT_BINARY_DIR}/packaging/gz/${name})
    add_custom_command(OUTPUT ${copy}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                       COMMAND ${FLIPPATH_GZIP} -9nf ${copy}
                       DEPENDS ${source} VERBATIM)
    add_custom_target(gzip_${name} ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${destination} COMPONENT deb EXCLUDE_FROM_ALL)
  endfunction()
  install_gzipped(${PROJECT_SOURCE_DIR}/flippath.1 ${CMAKE_INSTALL_MANDIR}/man1)
  install_gzipped(${PROJECT_BINARY_DIR}/packaging/changelog ${CMAKE_INSTALL_DOCDIR})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME flippath COMPONENT deb EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})  # cpack run from anywhere writes into the build tree
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL Unspecified deb)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count the ways through a row of cubes that flip back to their start label")
  set(CPACK_PACKAGE_DESCRIPTION [[flippath reads a row of cubes and a flip threshold from standard input.
For each start label 1 to 6 it counts the ways through the row that flip
back to the start label with at least the threshold's number of flips. It
prints every way its search reaches as a line of its own, then each label's
count and the total.]])
  include(CPack)
endif()

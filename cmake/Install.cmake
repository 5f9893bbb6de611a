# Installing TESKA as a Linux program: the two programs in bin, their data
# (demo cell, help pages, stroke font) in share/teska, a desktop entry, icons,
# the file types, manual pages and bash completion; and a Debian package of
# the same install (cpack, see scripts/package.sh).
include(GNUInstallDirs)

set(TESKA_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS teska-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET teska)
  install(TARGETS teska RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/teska)
install(FILES ${TESKA_PACKAGING}/teska.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TESKA_PACKAGING}/teska-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME teska.xml)
install(FILES ${TESKA_PACKAGING}/icons/teska.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${TESKA_PACKAGING}/icons/teska-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME teska.png)
endforeach()
install(FILES ${TESKA_PACKAGING}/teska-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME teska-cli)

# The manual pages come from the programs' own --help and --version texts.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(man_dir ${CMAKE_BINARY_DIR}/man)
  set(man_pages ${man_dir}/teska-cli.1)
  add_custom_command(
    OUTPUT ${man_dir}/teska-cli.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND ${HELP2MAN} --no-info --section=1 --name "headless jobs of the TESKA workcell"
            --include ${TESKA_PACKAGING}/teska-cli.h2m --output ${man_dir}/teska-cli.1 $<TARGET_FILE:teska-cli>
    DEPENDS teska-cli ${TESKA_PACKAGING}/teska-cli.h2m
    COMMENT "Writing the manual page of teska-cli")
  if(TARGET teska)
    list(APPEND man_pages ${man_dir}/teska.1)
    add_custom_command(
      OUTPUT ${man_dir}/teska.1
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
      COMMAND ${HELP2MAN} --no-info --section=1 --name "desktop of the TESKA workcell"
              --include ${TESKA_PACKAGING}/teska.h2m --output ${man_dir}/teska.1 $<TARGET_FILE:teska>
      DEPENDS teska ${TESKA_PACKAGING}/teska.h2m
      COMMENT "Writing the manual page of teska")
  endif()
  add_custom_target(teska_man ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual pages")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME teska)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TESKA developers <teska@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop environment of a flexible-manufacturing workcell")
set(CPACK_PACKAGE_DESCRIPTION
    "TESKA defines a small workcell of robot arms, a CNC mill and lathe, conveyors, index tables, dispensers, gauges and sensors, runs its cell-control programs, teaches robot positions, edits, simulates and compiles G-code and imports DXF, HPGL, Gerber and NC-drill files, offline or against the real cell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mosquitto")
include(CPack)

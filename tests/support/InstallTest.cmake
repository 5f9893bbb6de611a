# Installs the build into a temporary prefix and runs the installed teska-cli
# on the demo cell it copies into a fresh per-user folder; checks the desktop
# entry (desktop-file-validate when there), the file types, icons, manual
# pages and completion. With -DPACKAGE=ON it builds the Debian package instead
# and checks what dpkg-deb -c lists. The temporary folder is removed
# afterwards unless TESKA_KEEP_TEST_FILES is set.
execute_process(COMMAND mktemp -d -t teska-install-XXXXXX OUTPUT_VARIABLE folder
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot make a temporary folder")
endif()
set(problem "")

function(expect_in list item)
  list(FIND ${list} "${item}" at)
  if(at EQUAL -1)
    set(problem "${problem}\n${item} is missing" PARENT_SCOPE)
  endif()
endfunction()

set(expected
    usr/bin/teska usr/bin/teska-cli usr/share/teska/Teska3.fnt usr/share/teska/demo/Demo.tsk
    usr/share/teska/help/0.html usr/share/applications/teska.desktop usr/share/mime/packages/teska.xml
    usr/share/icons/hicolor/scalable/apps/teska.svg usr/share/icons/hicolor/48x48/apps/teska.png
    usr/share/icons/hicolor/256x256/apps/teska.png usr/share/man/man1/teska.1 usr/share/man/man1/teska-cli.1
    usr/share/bash-completion/completions/teska-cli)

if(PACKAGE)
  execute_process(COMMAND cpack -G DEB -B ${folder} WORKING_DIRECTORY ${BUILD}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(GLOB debs ${folder}/teska_*.deb)
  if(NOT rc EQUAL 0 OR NOT debs)
    set(problem "cpack failed (${rc}): ${out}")
  else()
    list(GET debs 0 deb)
    execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
    execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends)
    string(REGEX MATCHALL "\\./[^\n]*[^/\n]" entries "${listing}")
    set(files "")
    foreach(e ${entries})
      string(REGEX REPLACE "^\\./" "" e "${e}")
      list(APPEND files "${e}")
    endforeach()
    foreach(item ${expected})
      expect_in(files ${item})
    endforeach()
    foreach(library libqt6widgets6 libmosquitto1)
      if(NOT depends MATCHES "${library}")
        set(problem "${problem}\nthe package does not depend on ${library}: ${depends}")
      endif()
    endforeach()
  endif()
else()
  set(prefix ${folder}/usr)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    set(problem "cmake --install failed (${rc})")
  else()
    file(GLOB_RECURSE installed RELATIVE ${folder} ${prefix}/*)
    foreach(item ${expected})
      expect_in(installed ${item})
    endforeach()
    # The installed program fills a per-user folder and checks and runs the demo there.
    set(user ${folder}/user-data)
    foreach(command "check;${user}/teska/demo/Demo.tsk" "run;--json;${user}/teska/demo/Demo.tsk" "--version")
      execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TESKA_HOME XDG_DATA_HOME=${user}
                              ${prefix}/bin/teska-cli ${command}
                      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
      if(NOT rc EQUAL 0)
        set(problem "${problem}\ninstalled teska-cli ${command} exited with ${rc}: ${out}${err}")
      endif()
    endforeach()
    if(NOT out MATCHES "^teska-cli [0-9]+\\.[0-9]+")
      set(problem "${problem}\nteska-cli --version printed: ${out}")
    endif()
    if(NOT EXISTS ${user}/teska/Teska3.fnt OR NOT EXISTS ${user}/teska/help/0.html)
      set(problem "${problem}\nthe per-user folder holds no font or no help")
    endif()
    find_program(VALIDATE desktop-file-validate)
    if(VALIDATE)
      execute_process(COMMAND ${VALIDATE} ${prefix}/share/applications/teska.desktop
                      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(NOT rc EQUAL 0)
        set(problem "${problem}\ndesktop-file-validate: ${out}")
      endif()
    endif()
  endif()
endif()

if(NOT DEFINED ENV{TESKA_KEEP_TEST_FILES})
  file(REMOVE_RECURSE ${folder})
endif()
if(problem)
  message(FATAL_ERROR "${problem}")
endif()

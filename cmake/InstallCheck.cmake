# Test (cmake -P): installs the build as a package would and as a user would into an awkward folder, and checks that
# the desktop accepts what lands there.
#   -DBUILD_DIR=<build folder> -DWORK_DIR=<empty scratch folder>

file(REMOVE_RECURSE "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Failed (${_rc}): ${ARGN}\n${_out}")
  endif()
endfunction()

# As the package lays it out: the menu entry, the metadata against it and the icons.
set(_tree "${WORK_DIR}/package")
run(${CMAKE_COMMAND} -E env "DESTDIR=${_tree}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr)
run(desktop-file-validate "${_tree}/usr/share/applications/blanq.desktop")
run(appstreamcli validate-tree --no-net --strict "${_tree}")
file(STRINGS "${_tree}/usr/share/applications/blanq.desktop" _exec REGEX "^Exec=")
if(NOT _exec STREQUAL "Exec=/usr/bin/blanq %f")
  message(FATAL_ERROR "Package menu entry: ${_exec}")
endif()
foreach(_size 16 22 24 32 48 64 128 256)
  if(NOT EXISTS "${_tree}/usr/share/icons/hicolor/${_size}x${_size}/apps/blanq.png")
    message(FATAL_ERROR "No ${_size} pixel icon")
  endif()
endforeach()

# A folder name with a space, quotes, a dollar sign and a percent sign, each of which the Exec line must escape.
set(_prefix "${WORK_DIR}/my \"own\" $HOME 100%")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${_prefix}")
run(desktop-file-validate "${_prefix}/share/applications/blanq.desktop")
file(STRINGS "${_prefix}/share/applications/blanq.desktop" _exec REGEX "^Exec=")
set(_expected "Exec=\"${WORK_DIR}/my \\\\\"own\\\\\" \\\\$HOME 100%%/bin/blanq\" %f")
if(NOT _exec STREQUAL _expected)
  message(FATAL_ERROR "Menu entry in an awkward folder:\n  got      ${_exec}\n  expected ${_expected}")
endif()
if(NOT EXISTS "${_prefix}/bin/blanq")
  message(FATAL_ERROR "The program is not where the menu entry starts it")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")

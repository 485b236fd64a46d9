# Blanq as a desktop program: what `cmake --install` puts where a desktop looks for it (the program, its menu entry,
# its icon in the hicolor theme, its AppStream metadata, its manual page) and the Debian package CPack makes of that.
# Included at the end of the root CMakeLists.txt.

include(GNUInstallDirs)

set(BLANQ_APP_ID "com.example.blanq" CACHE STRING "AppStream component id (the maker's domain reversed, then Blanq)")
set(BLANQ_PROJECT_LICENSE "LicenseRef-proprietary" CACHE STRING "SPDX expression of Blanq's licence")

set(_blanq_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_blanq_generated "${PROJECT_BINARY_DIR}/packaging")

# The task button finds the window's progress by the application URI the program sends, so the menu entry's file
# name is taken from that URI and the two cannot drift apart.
file(STRINGS "${PROJECT_SOURCE_DIR}/src/desktop/linux/UnityLauncherTaskbar.h" _blanq_uri_line
     REGEX "kLauncherApplicationUri\\[\\] *= *\"application://[^\"]+\"")
if(NOT _blanq_uri_line MATCHES "\"application://([^\"]+\\.desktop)\"")
  message(FATAL_ERROR "No application URI naming a .desktop file in src/desktop/linux/UnityLauncherTaskbar.h")
endif()
set(BLANQ_DESKTOP_ID "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\\.desktop$" "" BLANQ_ICON_NAME "${BLANQ_DESKTOP_ID}")

# The release date and version come from the newest entry of the package's change log, which must name the version
# being built: a new version needs its change-log entry first.
file(STRINGS "${_blanq_packaging}/debian/changelog.in" _blanq_changelog)
list(GET _blanq_changelog 0 _blanq_first)
if(NOT _blanq_first MATCHES "^blanq \\(([^)]+)\\)")
  message(FATAL_ERROR "packaging/debian/changelog.in does not begin with an entry for blanq")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog.in begins with version ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
foreach(_line IN LISTS _blanq_changelog)
  if(_line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(_day "${CMAKE_MATCH_1}")
    set(_month_name "${CMAKE_MATCH_2}")
    set(_year "${CMAKE_MATCH_3}")
    break()
  endif()
endforeach()
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(_month_words January February March April May June July August September October November December)
list(FIND _months "${_month_name}" _month_index)
if(NOT DEFINED _day OR _month_index LESS 0)
  message(FATAL_ERROR "The newest entry of packaging/debian/changelog.in has no readable date")
endif()
math(EXPR _month "${_month_index} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${_month}" _length)
if(_length EQUAL 1)
  set(_month "0${_month}")
endif()
string(LENGTH "${_day}" _length)
if(_length EQUAL 1)
  set(_day "0${_day}")
endif()
set(BLANQ_RELEASE_DATE "${_year}-${_month}-${_day}")
list(GET _month_words ${_month_index} _month_word)
set(BLANQ_RELEASE_MONTH "${_month_word} ${_year}")
set(BLANQ_RELEASE_YEAR "${_year}")

string(REGEX REPLACE "^mailto:" "" _blanq_email "${BLANQ_CONTACT_EMAIL}")
set(BLANQ_MAINTAINER "${BLANQ_COMPANY_NAME} <${_blanq_email}>")

# ---- The icon: the window's emblem, drawn by the same code at every size of the hicolor theme ----

add_executable(blanq-render-icons tools/render-icons/main.cpp src/app/Artwork.cpp src/app/Artwork.h)
target_include_directories(blanq-render-icons PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(blanq-render-icons PRIVATE Qt6::Gui)
set(_blanq_icon_sizes 16 22 24 32 48 64 128 256)
set(_blanq_icons "")
foreach(_size IN LISTS _blanq_icon_sizes)
  list(APPEND _blanq_icons "${_blanq_generated}/icons/${_size}x${_size}/apps/${BLANQ_ICON_NAME}.png")
endforeach()
add_custom_command(
  OUTPUT ${_blanq_icons}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:blanq-render-icons> "${_blanq_generated}/icons" "${BLANQ_ICON_NAME}" ${_blanq_icon_sizes}
  DEPENDS blanq-render-icons
  COMMENT "Drawing the program icon"
  VERBATIM)

# ---- Texts made from templates: metadata, manual page, the package's change log and copyright ----

configure_file("${_blanq_packaging}/blanq.metainfo.xml.in" "${_blanq_generated}/${BLANQ_APP_ID}.metainfo.xml" @ONLY)
configure_file("${_blanq_packaging}/blanq.1.in" "${_blanq_generated}/blanq.1" @ONLY)
configure_file("${_blanq_packaging}/debian/changelog.in" "${_blanq_generated}/debian/changelog" @ONLY)
configure_file("${_blanq_packaging}/debian/copyright.in" "${_blanq_generated}/debian/copyright" @ONLY)

# Compressed as Debian wants them: best compression, no name or time stamp inside, so equal input gives equal bytes.
set(_blanq_compressed "")
foreach(_file blanq.1 debian/changelog)
  add_custom_command(
    OUTPUT "${_blanq_generated}/${_file}.gz"
    COMMAND gzip -9 -n -c "${_blanq_generated}/${_file}" > "${_blanq_generated}/${_file}.gz"
    DEPENDS "${_blanq_generated}/${_file}"
    VERBATIM)
  list(APPEND _blanq_compressed "${_blanq_generated}/${_file}.gz")
endforeach()
add_custom_target(blanq-desktop-files ALL DEPENDS ${_blanq_icons} ${_blanq_compressed})

# ---- Install rules ----

# The menu entry starts the program by its full installed path: a per-user install in ~/.local/bin is then found
# even where that folder is not on the session's PATH. The path is only known at install time (the prefix may be
# given to `cmake --install`), so the entry is written then.
install(CODE "set(BLANQ_DESKTOP_TEMPLATE \"${_blanq_packaging}/blanq.desktop.in\")
set(BLANQ_DESKTOP_OUTPUT \"${_blanq_generated}/${BLANQ_DESKTOP_ID}\")
set(BLANQ_ICON_NAME \"${BLANQ_ICON_NAME}\")
set(BLANQ_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")")
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake")
install(FILES "${_blanq_generated}/${BLANQ_DESKTOP_ID}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(_size IN LISTS _blanq_icon_sizes)
  install(FILES "${_blanq_generated}/icons/${_size}x${_size}/apps/${BLANQ_ICON_NAME}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps")
endforeach()
install(FILES "${_blanq_generated}/${BLANQ_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${_blanq_generated}/blanq.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_blanq_generated}/debian/changelog.gz" "${_blanq_generated}/debian/copyright"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/blanq")

if(BLANQ_BUILD_TESTS)
  add_test(NAME blanq_desktop_install
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/install-check
                   -P "${PROJECT_SOURCE_DIR}/cmake/InstallCheck.cmake")
  set_tests_properties(blanq_desktop_install PROPERTIES TIMEOUT 120)
  # blanq.exe's icon is kept in the source tree (the Windows build cannot draw it); it must still show the drawing,
  # at the sizes scripts/render-windows-icon writes.
  add_test(NAME blanq_windows_icon
           COMMAND $<TARGET_FILE:blanq-render-icons> --check-ico "${PROJECT_SOURCE_DIR}/packaging/windows/blanq.ico"
                   16 24 32 48 64 128 256)
  set_tests_properties(blanq_windows_icon PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()

# ---- The Debian package: blanq_<version>_<arch>.deb ----

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blanq)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${BLANQ_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${BLANQ_MAINTAINER}")
# The menu entry is written with the prefix the package installs into, not the folder CPack stages it in: CPack
# installs into its staging folder as DESTDIR, with the package's own prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BLANQ_WEBSITE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "delete files securely and easily")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Blanq destroys files. Collect them in a list, by the open dialog, by
dropping them on the window or from the file manager's 'Delete with Blanq'
entry, and press Delete: each file is renamed to a random name in its own
folder, cut to length 0 and deleted. Every row shows whether its file is
gone; a progress bar in the window and on the task button follows the run,
and a log records each file.")
# The Qt libraries with their versions come from the program's own links; the window's texts are Chinese and need
# a CJK font; the buttons and dialogs of Qt itself speak the user's language with Qt's translations; the X11
# platform plugin ships with the Qt GUI library, the Wayland one does not.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

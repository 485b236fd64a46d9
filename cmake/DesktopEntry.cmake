# Runs at install time (from cmake/Packaging.cmake): writes the menu entry with the Exec line for the program's
# installed path, quoted by the rules of the Desktop Entry Specification.
#   in: BLANQ_DESKTOP_TEMPLATE, BLANQ_DESKTOP_OUTPUT, BLANQ_ICON_NAME, BLANQ_INSTALL_BINDIR, CMAKE_INSTALL_PREFIX

if(IS_ABSOLUTE "${BLANQ_INSTALL_BINDIR}")
  set(_program "${BLANQ_INSTALL_BINDIR}/blanq")
else()
  set(_program "${CMAKE_INSTALL_PREFIX}/${BLANQ_INSTALL_BINDIR}/blanq")
endif()

if(_program MATCHES "[\r\n]")
  message(FATAL_ERROR "A menu entry cannot start a program whose path holds a line break: ${_program}")
endif()
# A path with any reserved character goes in double quotes, inside which " ` $ and \ take a backslash.
set(_argument "${_program}")
if(_argument MATCHES "[] \t\n\"'\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" _argument "${_argument}")
  string(REPLACE "\"" "\\\"" _argument "${_argument}")
  string(REPLACE "`" "\\`" _argument "${_argument}")
  string(REPLACE "$" "\\$" _argument "${_argument}")
  set(_argument "\"${_argument}\"")
endif()
# A literal percent sign is doubled in Exec, and the value as a whole is a key-file string whose backslashes double.
string(REPLACE "%" "%%" _argument "${_argument}")
string(REPLACE "\\" "\\\\" _argument "${_argument}")
set(BLANQ_EXEC_LINE "${_argument} %f")
configure_file("${BLANQ_DESKTOP_TEMPLATE}" "${BLANQ_DESKTOP_OUTPUT}" @ONLY)

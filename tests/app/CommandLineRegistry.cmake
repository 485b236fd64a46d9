# "blanq register" and "blanq unregister" on Windows, as a user types them: the first writes Explorer's entry for
# every file into the user's classes (HKCU\Software\Classes\*\shell\Delete with Blanq), naming this program, and
# ends; the second takes the entry away, with the ones of the machine's classes and the older name's. Each says so in
# one line. "/?" prints the help. Run with -DEMULATOR=<wine64> -DPROGRAM=<blanq.exe as Windows names it>.
set(_key "HKCU\\Software\\Classes\\*\\shell\\Delete with Blanq")
string(REPLACE "/" "\\" _program "${PROGRAM}")

function(blanq_run)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                  TIMEOUT 120)
  set(rc "${_rc}" PARENT_SCOPE)
  string(REPLACE "\r" "" _out "${_out}")
  set(out "${_out}" PARENT_SCOPE)
endfunction()

blanq_run("${PROGRAM}" register)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "blanq register ended with ${rc}")
endif()
if(NOT out STREQUAL "blanq: \"Delete with Blanq\" written for Explorer\n")
  message(FATAL_ERROR "blanq register did not say what it wrote:\n${out}")
endif()
blanq_run(reg query "${_key}\\command" /ve)
if(NOT rc EQUAL 0 OR NOT out MATCHES "REG_SZ +\"([^\"]*)\" \"%1\"")
  message(FATAL_ERROR "no command for every file after blanq register:\n${out}")
endif()
string(TOLOWER "${CMAKE_MATCH_1}" _named)
string(TOLOWER "${_program}" _expected)
if(NOT _named STREQUAL _expected)
  message(FATAL_ERROR "the entry names ${CMAKE_MATCH_1}, not ${_program}")
endif()

# What an administrator's or an older version's "register" left in the machine's classes, and the older name of the
# entry in the user's: unregister takes them all away.
set(_left "HKLM\\Software\\Classes\\*\\shell\\Delete with Blanq" "HKLM\\Software\\Classes\\*\\shell\\Delete with Blank"
          "HKCU\\Software\\Classes\\*\\shell\\Delete with Blank")
foreach(_other IN LISTS _left)
  blanq_run(reg add "${_other}\\command" /ve /d "\"C:\\Old\\Blanq.exe\" \"%1\"" /f)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not write ${_other} for the test:\n${out}")
  endif()
endforeach()

blanq_run("${PROGRAM}" unregister)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "blanq unregister ended with ${rc}")
endif()
if(NOT out STREQUAL "blanq: \"Delete with Blanq\" removed for Explorer\n")
  message(FATAL_ERROR "blanq unregister did not say what it removed:\n${out}")
endif()
foreach(_gone IN LISTS _key _left)
  blanq_run(reg query "${_gone}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${_gone} is still there after blanq unregister:\n${out}")
  endif()
endforeach()

# "/?" asks for the help, as of every Windows program, and is no file name.
blanq_run("${PROGRAM}" "/?")
if(NOT rc EQUAL 0 OR NOT out MATCHES "Usage: blanq")
  message(FATAL_ERROR "blanq /? did not print the help (exit ${rc}):\n${out}")
endif()
message(STATUS "register wrote ${_key} naming ${_program}; unregister removed it and the machine's and older "
               "entries; /? printed the help")

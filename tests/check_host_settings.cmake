# Runs the build's host-setting check on good and bad values, the way a configure run meets
# them: cmake -DCHECK=<HostSettings.cmake> -P check_host_settings.cmake
cmake_minimum_required(VERSION 3.25)
set(cases
  # value|minimum labels|expected: "ok" or a piece of the error
  "korvi.io|2|ok"
  "app.korvi.io|1|ok"
  "a-1.b2.korvi.io|2|ok"
  "localhost|1|ok"
  "|2|it is empty"
  ".|2|empty label"
  ".korvi.io|2|empty label"
  "korvi.io.|2|empty label"
  "app..korvi.io|1|empty label"
  "Korvi.io|2|lower case"
  "korvi.io:8443|2|port"
  "korvi.io/app|2|path"
  "https://korvi.io|2|port or a scheme"
  "korvi_io.com|2|characters"
  "korvi io|2|characters"
  "kör.vi|2|characters"
  "-korvi.io|2|hyphen"
  "io|2|at least 2 labels"
)
set(failures 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 value)
  list(GET fields 1 labels)
  list(GET fields 2 expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DNAME=KORVI_PLATFORM_DOMAIN "-DVALUE=${value}" "-DMIN_LABELS=${labels}"
                          -P "${CHECK}"
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")  # CMake wraps long messages
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "'${value}' was refused: ${error}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(result EQUAL 0 OR NOT error MATCHES "Invalid KORVI_PLATFORM_DOMAIN" OR NOT error MATCHES "${expected}")
    message(SEND_ERROR "'${value}' was not refused with '${expected}': ${result} ${error}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} host-setting cases failed")
endif()

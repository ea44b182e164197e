# Runs korvi_update_key_line on KEY / KEY_FILE as the project's configuration does:
# cmake -DKEY=... -DKEY_FILE=... -P update_key_check.cmake; prints "key line: <line>".
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/UpdateKey.cmake")
if(NOT DEFINED KEY)
  set(KEY "")
endif()
if(NOT DEFINED KEY_FILE)
  set(KEY_FILE "")
endif()
korvi_update_key_line(line "${KEY}" "${KEY_FILE}")
message("key line: '${line}'")

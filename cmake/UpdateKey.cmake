# The vendor's update key: the base64 line of a minisign public key, given directly
# (KORVI_UPDATE_PUBLIC_KEY) or as the path of the .pub file (KORVI_UPDATE_PUBLIC_KEY_FILE).
# A key that is not of that form stops the configuration: a build must never accept every
# installer because its key was mistyped.

# korvi_update_key_line(<out> <key> <key_file>): <out> is the checked key line, or empty
# when neither is given.
function(korvi_update_key_line out key key_file)
  if(NOT "${key}" STREQUAL "" AND NOT "${key_file}" STREQUAL "")
    message(FATAL_ERROR "Set KORVI_UPDATE_PUBLIC_KEY or KORVI_UPDATE_PUBLIC_KEY_FILE, not both.")
  endif()
  set(line "${key}")
  set(origin "KORVI_UPDATE_PUBLIC_KEY")
  if(NOT "${key_file}" STREQUAL "")
    set(origin "KORVI_UPDATE_PUBLIC_KEY_FILE (${key_file})")
    if(NOT EXISTS "${key_file}" OR IS_DIRECTORY "${key_file}")
      message(FATAL_ERROR "KORVI_UPDATE_PUBLIC_KEY_FILE: no such file: '${key_file}'")
    endif()
    file(STRINGS "${key_file}" lines)
    # A minisign .pub file: "untrusted comment: ..." and then the key line.
    list(LENGTH lines count)
    if(NOT count EQUAL 2)
      message(FATAL_ERROR "${origin} is not a minisign public key file: expected an untrusted comment line and a key line.")
    endif()
    list(GET lines 0 comment)
    list(GET lines 1 line)
    if(NOT comment MATCHES "^untrusted comment: ")
      message(FATAL_ERROR "${origin} is not a minisign public key file: its first line is not an untrusted comment.")
    endif()
  endif()
  string(STRIP "${line}" line)
  if(NOT "${line}" STREQUAL "")
    # 42 bytes ("Ed", the 8-byte key id, the 32-byte Ed25519 key) are 56 base64 characters
    # without padding, and "Ed" makes them begin with "RW".
    string(LENGTH "${line}" length)
    if(NOT length EQUAL 56 OR NOT line MATCHES "^RW[A-Za-z0-9+/]+$")
      message(FATAL_ERROR "${origin} is not a minisign public key: expected the 56-character base64 line "
                          "beginning with 'RW' from a file written by 'minisign -G', got '${line}'.")
    endif()
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

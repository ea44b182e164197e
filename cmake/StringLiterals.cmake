# korvi_string_literal_body(<out> <value>): `value` as the body of a double-quoted string
# literal (without the quotes), valid in C++ and in JavaScript alike: backslashes, quotes and
# line breaks are escaped, so no character of a setting can end the literal.
function(korvi_string_literal_body out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# embed_resource(<target> MODE text|brotli SYMBOL <name> INPUT <file>)
# Compiles <file> into <target> as the C symbols <name>, <name>_size and <name>_original_size.
function(embed_resource target)
  cmake_parse_arguments(ARG "" "MODE;SYMBOL;INPUT" "" ${ARGN})
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded_${ARG_SYMBOL}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND embed_resource ${ARG_MODE} ${ARG_SYMBOL} "${ARG_INPUT}" "${output}"
    DEPENDS embed_resource "${ARG_INPUT}"
    COMMENT "Embedding ${ARG_INPUT}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()

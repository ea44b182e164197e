# add_gresource(<target> NAME <c-name> PREFIX </resource/prefix> FILES <alias>=<path>...)
# Compiles the files into <target> as a GResource bundle (glib-compile-resources), reached in
# code through `GResource* <c-name>_get_resource(void)`; the bundle registers itself as the
# program starts. Each <path> is absolute (a source or a generated file); <alias> is its name
# under the prefix.
function(add_gresource target)
  cmake_parse_arguments(ARG "" "NAME;PREFIX" "FILES" ${ARGN})
  set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"${ARG_PREFIX}\">\n")
  set(inputs "")
  set(links_dir "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.files")
  file(MAKE_DIRECTORY "${links_dir}")
  foreach(entry IN LISTS ARG_FILES)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} alias)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${entry}" ${start} -1 path)
    # The compiler reads files relative to one source folder: each file is linked into it.
    file(CREATE_LINK "${path}" "${links_dir}/${alias}" SYMBOLIC)
    string(APPEND xml "    <file>${alias}</file>\n")
    list(APPEND inputs "${path}")
  endforeach()
  string(APPEND xml "  </gresource>\n</gresources>\n")
  set(xml_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.gresource.xml")
  file(CONFIGURE OUTPUT "${xml_file}" CONTENT "${xml}" @ONLY)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.gresource.c")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir "${links_dir}" --target "${output}" --generate-source
            --internal --c-name "${ARG_NAME}" "${xml_file}"
    DEPENDS "${xml_file}" ${inputs}
    COMMENT "Compiling resources ${ARG_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()

# Programs that show the window texts are put in the build tree's bin/, beside the compiled
# catalogs in share/locale, as they are installed (bin/ and share/locale/). A program finds its
# catalogs relative to itself, so a build tree and an installed package each use their own,
# and building a program builds its catalogs.
function(korvi_program_layout target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  add_dependencies(${target} korvi_catalogs)
endfunction()

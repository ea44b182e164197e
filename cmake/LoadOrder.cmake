# The dynamic loader looks up a library's references to its own exported symbols through every
# library loaded ahead of it. The web engine brings in the speech synthesiser's voices, and one of
# them (libflite_cmu_time_awb) holds some 31,000 such references while it is loaded about sixtieth:
# their lookups were the largest part of the program's time before main. Named first among the
# program's libraries it is loaded second, and they end at once. It is loaded either way, so this
# is done only where the engine library needs it.
function(korvi_early_libraries target)
  set(engine ${WEBKIT_LINK_LIBRARIES})
  list(FILTER engine INCLUDE REGEX "libwebkit2gtk-4\\.1\\.so")
  if(NOT engine OR NOT CMAKE_OBJDUMP)
    return()
  endif()
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${engine}" OUTPUT_VARIABLE headers ERROR_QUIET)
  if(NOT headers MATCHES "NEEDED +libflite_cmu_time_awb\\.so\\.1")
    return()
  endif()
  get_filename_component(directory "${engine}" DIRECTORY)
  find_file(KORVI_FLITE_VOICE libflite_cmu_time_awb.so.1 HINTS "${directory}" NO_DEFAULT_PATH)
  if(KORVI_FLITE_VOICE)
    target_link_options(${target} BEFORE PRIVATE "LINKER:--push-state,--no-as-needed" "${KORVI_FLITE_VOICE}"
                        "LINKER:--pop-state")
  endif()
endfunction()

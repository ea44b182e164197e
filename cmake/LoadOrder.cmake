# The dynamic loader looks up a library's references to its own exported symbols through every
# library loaded ahead of it. The web engine brings in the speech synthesiser's voices, and one of
# them (libflite_cmu_time_awb) holds some 31,000 such references while it is loaded about sixtieth:
# their lookups were the largest part of the program's time before main. Named first among the
# program's libraries it is loaded second, and they end at once. It is loaded either way, so this
# is done only where the engine library needs it.
function(korvi_early_libraries target)
  set(engine "")
  foreach(library IN LISTS WEBKIT_LINK_LIBRARIES)
    if(library MATCHES "libwebkit2gtk-4\\.1\\.so")
      set(engine "${library}")
    endif()
  endforeach()
  if(NOT engine OR NOT CMAKE_OBJDUMP)
    return()
  endif()
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${engine}" OUTPUT_VARIABLE headers ERROR_QUIET)
  foreach(name libflite_cmu_time_awb.so.1)
    string(REPLACE "." "\\." pattern "${name}")
    if(NOT headers MATCHES "NEEDED +${pattern}")
      continue()
    endif()
    get_filename_component(directory "${engine}" DIRECTORY)
    find_file(KORVI_EARLY_${name} "${name}" HINTS "${directory}" NO_DEFAULT_PATH)
    if(KORVI_EARLY_${name})
      target_link_options(${target} BEFORE PRIVATE "LINKER:--push-state,--no-as-needed" "${KORVI_EARLY_${name}}"
                          "LINKER:--pop-state")
    endif()
  endforeach()
endfunction()

# The hardening a Debian package build gives a program (dpkg-buildflags' defaults plus
# bindnow): position-independent executables, a stack protector, format-string checks,
# fortified libc calls and a read-only relocation table resolved at start-up.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# _FORTIFY_SOURCE works only on optimised code (the compiler warns at -O0) and gets in the
# sanitizers' way (also the fuzz build's), which intercept the same calls.
if(NOT KORVI_SANITIZE AND NOT KORVI_FUZZ)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()

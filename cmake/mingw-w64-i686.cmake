# Cross compiling for 32-bit Windows: the same as the 64-bit toolchain with the i686 compilers.
set(LF_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_SYSTEM_PROCESSOR x86)

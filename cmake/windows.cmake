# The Windows build, cross-compiled with MinGW-w64 (scripts/build-windows.sh sets it up): the
# engine on the Win32 layer (window and WGL contexts, waveOut, GDI outline font, dialog
# template), the intro, its tools, and the tests that run under Wine.
# LF_WINDOWS_PREFIX holds libogg, libvorbis and kissfft built for the target.
if(NOT LF_WINDOWS_PREFIX)
  message(FATAL_ERROR "LF_WINDOWS_PREFIX must name the folder with the libraries built for Windows")
endif()
# The programs must start on a plain Windows 7.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN
  _USE_MATH_DEFINES)  # M_PI under -std=c++17, as glibc gives it
# The optimisation of the Linux build (RelWithDebInfo), so both compute the same pictures; the
# release carries no debug information.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-s")

# --- libraries built from Debian's sources
add_library(lf_win_vorbis INTERFACE)
target_include_directories(lf_win_vorbis SYSTEM INTERFACE ${LF_WINDOWS_PREFIX}/include)
target_link_libraries(lf_win_vorbis INTERFACE
  ${LF_WINDOWS_PREFIX}/lib/libvorbisfile.a ${LF_WINDOWS_PREFIX}/lib/libvorbis.a
  ${LF_WINDOWS_PREFIX}/lib/libogg.a)
add_library(lf_win_vorbisenc INTERFACE)
target_link_libraries(lf_win_vorbisenc INTERFACE ${LF_WINDOWS_PREFIX}/lib/libvorbisenc.a lf_win_vorbis)
add_library(lf_win_kissfft INTERFACE)
target_include_directories(lf_win_kissfft SYSTEM INTERFACE ${LF_WINDOWS_PREFIX}/include)
target_link_libraries(lf_win_kissfft INTERFACE ${LF_WINDOWS_PREFIX}/lib/libkissfft-float.a)

# --- the engine: the modules of every build (cmake/modules.cmake), on the win32 layer
include(${CMAKE_SOURCE_DIR}/cmake/modules.cmake)
# The images decode ahead on a worker thread; the capture writes its pictures on two more.
find_package(Threads REQUIRED)
lf_engine_modules(
  SPECTRUM_LIBS lf_win_kissfft
  PLATFORM_LIBS opengl32 glu32 gdi32 user32 winmm kernel32 shell32
  PLATFORM_PRIVATE_LIBS lf_win_vorbis
  GL_LIBS opengl32
  RENDER_LIBS glu32 opengl32
  IMAGE_LIBS Threads::Threads
  TEXT_LIBS gdi32 opengl32
  EFFECTS_LIBS opengl32)

# --- the intro: a GUI program, no console
add_executable(lumenfair WIN32 src/app/main_win32.cpp)
target_link_libraries(lumenfair PRIVATE lf_app)

# --- tools
add_executable(lumenfair-jpeg tools/lumenfair-jpeg/main.cpp)
target_link_libraries(lumenfair-jpeg PRIVATE lf_image)
add_executable(lumenfair-3ds tools/lumenfair-3ds/main.cpp)
target_link_libraries(lumenfair-3ds PRIVATE lf_import3ds)
set(LF_CAPTURE_DIR ${CMAKE_SOURCE_DIR}/tools/lumenfair-capture)
add_executable(lumenfair-capture
  ${LF_CAPTURE_DIR}/main.cpp ${LF_CAPTURE_DIR}/capture_options.cpp
  ${LF_CAPTURE_DIR}/wav_writer.cpp ${LF_CAPTURE_DIR}/video_encoder.cpp
  ${LF_CAPTURE_DIR}/frame_writer.cpp ${LF_CAPTURE_DIR}/picture_read_back.cpp
  ${LF_CAPTURE_DIR}/capture_output_win32.cpp
  ${LF_CAPTURE_DIR}/output_folder.cpp ${LF_CAPTURE_DIR}/folder_lock_win32.cpp)
# PNGs through Debian's single-file stb_image_write (libstb-dev).
target_include_directories(lumenfair-capture SYSTEM PRIVATE /usr/include/stb)
target_link_libraries(lumenfair-capture PRIVATE lf_app Threads::Threads)
# A release is run from its own folder; a capture finds the assets there or in the source tree.
target_compile_definitions(lumenfair-capture PRIVATE LF_CAPTURE_SOURCE_ASSETS="assets")

# --- tests that run under Wine: the platform-independent ones, and the Win32 layer's own
set(GTEST_HAS_PTHREAD ON)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_executable(test_windows
  tests/core/vector_random_test.cpp
  tests/effects/spline_path_test.cpp
  tests/image/jpeg_blocks_test.cpp
  tests/import3ds/keyframes_normals_test.cpp
  tests/import3ds/scene_records_test.cpp
  tests/platform/music_player_test.cpp
  tests/render/blur_test.cpp
  tests/runtime/keyboard_test.cpp
  tests/runtime/runtime_logic_test.cpp)
file(GLOB LF_WINDOWS_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)
target_sources(test_windows PRIVATE ${LF_WINDOWS_TESTS})
target_include_directories(test_windows PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_windows PRIVATE lf_app lf_import3ds lf_win_vorbisenc gtest gtest_main)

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
# No link time in the programs' headers, so that a release built again is the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-s -Wl,--no-insert-timestamp")

# --- libraries built from Debian's sources
include(${CMAKE_SOURCE_DIR}/cmake/modules.cmake)
lf_import_prebuilt(${LF_WINDOWS_PREFIX})

# --- the engine: the modules of every build (cmake/modules.cmake), on the win32 layer
# The images decode ahead on a worker thread; the capture writes its pictures on two more.
find_package(Threads REQUIRED)
lf_engine_modules(
  SPECTRUM_LIBS lf_kissfft
  PLATFORM_LIBS opengl32 glu32 gdi32 user32 winmm kernel32 shell32
  AUDIO_LIBS winmm
  AUDIO_PRIVATE_LIBS lf_vorbis
  GL_LIBS opengl32
  RENDER_LIBS glu32 opengl32
  IMAGE_LIBS Threads::Threads
  TEXT_LIBS gdi32 opengl32
  EFFECTS_LIBS opengl32)

# --- the intro: a GUI program, no console; the tools, each declared in its own folder
lf_program(lumenfair WIN32 SOURCES ${LF_INTRO_ENTRY} LIBS lf_app)
target_compile_definitions(lumenfair PRIVATE LUMENFAIR_VERSION="${PROJECT_VERSION}")
lf_tools()

# --- tests that run under Wine: the platform-independent ones, and the Win32 layer's own
set(GTEST_HAS_PTHREAD ON)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The Win32 layer's own tests (tests/windows/), and every test file elsewhere that says in its
# first lines that it runs in the Windows tests too.
file(GLOB LF_WINDOWS_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)
file(GLOB LF_ALL_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/*.cpp)
foreach(test ${LF_ALL_TESTS})
  file(STRINGS ${test} marked LIMIT_INPUT 1024 REGEX "Runs in the Windows tests too")
  if(marked)
    list(APPEND LF_WINDOWS_TESTS ${test})
  endif()
endforeach()
add_executable(test_windows ${LF_WINDOWS_TESTS})
target_include_directories(test_windows PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_windows PRIVATE lf_app lf_import3ds lf_vorbisenc gtest gtest_main)
set_target_properties(test_windows PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# --- what makes each of them Windows software: a version resource, the logo as the icon (which
# the window class shows too) and a manifest naming the Windows it is made for and its DPI
# awareness (packaging/windows/; the icon is made by lumenfair-media --windows-icon)
enable_language(RC)
set(LF_RC_ICON ${CMAKE_SOURCE_DIR}/packaging/windows/lumenfair.ico)
foreach(program
    "lumenfair|Lumenfair 2005, the invitation intro"
    "lumenfair-capture|Lumenfair frame-exact capture"
    "lumenfair-jpeg|Lumenfair JPEG decoder"
    "lumenfair-3ds|Lumenfair 3DS scene reader"
    "test_windows|Lumenfair tests on Windows")
  string(REPLACE "|" ";" fields "${program}")
  list(GET fields 0 LF_RC_NAME)
  list(GET fields 1 LF_RC_DESCRIPTION)
  set(LF_RC_MANIFEST ${CMAKE_BINARY_DIR}/resources/${LF_RC_NAME}.manifest)
  set(rc ${CMAKE_BINARY_DIR}/resources/${LF_RC_NAME}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in ${LF_RC_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  # windres reports no dependencies: the files it embeds are named here.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${LF_RC_ICON};${LF_RC_MANIFEST}")
  target_sources(${LF_RC_NAME} PRIVATE ${rc})
endforeach()

# The engine's modules, one static library each, in layers. A module's library sees only its own
# headers and those of the modules it links (and theirs, downwards): every module gets an include
# root of its own under the build folder holding nothing but links to its shared headers and to
# its folder of the platform layer built, so `#include "app/window.h"` from a lower module, or
# `#include "platform/win32/..."` in the Linux build, finds no such file.
set(LF_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/module-include)

# The folders of a module's layer code built: the layer's own (sdl, win32 or web), and those it
# shares with another layer, each named for what the layers sharing it have in common.
set(LF_LAYER_FOLDERS ${LF_PLATFORM})
if(LF_PLATFORM STREQUAL "sdl" OR LF_PLATFORM STREQUAL "web")
  list(APPEND LF_LAYER_FOLDERS utf8_names)  # the C library takes UTF-8 names as they are
endif()
if(LF_PLATFORM STREQUAL "web" OR LF_DESKTOP_FIXED_FUNCTION)
  list(APPEND LF_LAYER_FOLDERS virtual_contexts)  # GL contexts of the fixed-function layer
endif()

# lf_module(<name> [DIR <folder under src/>] [DEPS <lower modules>] [LIBS <outside libraries>]
#           [PRIVATE_LIBS <...>])
# One rule for every module: the library takes src/<folder>/*.cpp (the shared files) and
# src/<folder>/<layer folder>/*.cpp for each of LF_LAYER_FOLDERS (the platform layer built: sdl,
# win32 or web, and what it shares). A main.cpp is a program's entry, never a library's. The
# folder is the module's name unless DIR says otherwise.
function(lf_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS;LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${name})
  endif()
  set(patterns ${CMAKE_SOURCE_DIR}/src/${M_DIR}/*.cpp)
  foreach(folder ${LF_LAYER_FOLDERS})
    list(APPEND patterns ${CMAKE_SOURCE_DIR}/src/${M_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(lf_${name} STATIC ${sources})
  # Shared code that differs by layer says so with #ifdef LF_LAYER_<layer>.
  target_compile_definitions(lf_${name} PRIVATE LF_LAYER_${LF_PLATFORM})
  lf_module_include_root(lf_${name} ${name} ${M_DIR})
  foreach(dep ${M_DEPS})
    target_link_libraries(lf_${name} PUBLIC lf_${dep})
  endforeach()
  target_link_libraries(lf_${name} PUBLIC ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  set_property(GLOBAL APPEND PROPERTY LF_MODULES ${name})
endfunction()

# lf_program(<name> [WIN32] [DIR <folder>] [SOURCES <files>] [LIBS <...>])
# A program by the same rule: <folder>/*.cpp and <folder>/${LF_PLATFORM}/*.cpp (the folder is the
# calling CMakeLists.txt's by default), or the SOURCES given, built into the build folder's top.
function(lf_program name)
  cmake_parse_arguments(P "WIN32" "DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT P_DIR)
    set(P_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources ${P_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${P_DIR}/*.cpp ${P_DIR}/${LF_PLATFORM}/*.cpp)
  endif()
  if(P_WIN32)
    add_executable(${name} WIN32 ${sources})
  else()
    add_executable(${name} ${sources})
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_include_directories(${name} PRIVATE ${P_DIR})  # its layer files see its shared headers
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# The intro's entry of the platform layer built: src/app/<layer>/main.cpp.
set(LF_INTRO_ENTRY ${CMAKE_SOURCE_DIR}/src/app/${LF_PLATFORM}/main.cpp)

# The programs of the build: the intro's entry (src/app/<layer>/main.cpp) is the build's own;
# each tools/<tool>/CMakeLists.txt declares its program once, for every build it runs in.
function(lf_tools)
  file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*/CMakeLists.txt)
  foreach(list ${lists})
    get_filename_component(dir ${list} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# The engine, bottom layer first; each module links only the modules below it (see
# docs/architecture.md for what each one owns). Every build (CMakeLists.txt for Linux,
# cmake/windows.cmake, cmake/web.cmake) declares it with this one call and names only what its
# platform adds from outside, per module: <MODULE>_LIBS (public) and <MODULE>_PRIVATE_LIBS.
function(lf_engine_modules)
  set(outside CORE_LIBS SPECTRUM_LIBS FIXED_FUNCTION_LIBS PLATFORM_LIBS PLATFORM_PRIVATE_LIBS
      AUDIO_LIBS AUDIO_PRIVATE_LIBS GL_LIBS RENDER_LIBS IMAGE_LIBS TEXT_LIBS TEXT_PRIVATE_LIBS
      EFFECTS_LIBS)
  cmake_parse_arguments(E "" "" "${outside}" ${ARGN})
  if(E_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lf_engine_modules: unknown arguments ${E_UNPARSED_ARGUMENTS}")
  endif()

  lf_module(core LIBS ${E_CORE_LIBS})
  # The spectrum analysis stands alone, so that the media generators can use it without the rest.
  lf_module(spectrum LIBS ${E_SPECTRUM_LIBS})
  # OpenGL 1.1 over a programmable GL: what the web layer draws with, and what its desktop test
  # compares with Mesa's own pipeline. Windows' drivers all have the fixed-function pipeline.
  if(NOT LF_PLATFORM STREQUAL "win32")
    lf_module(fixed_function LIBS ${E_FIXED_FUNCTION_LIBS})
  endif()
  lf_module(platform LIBS ${E_PLATFORM_LIBS} PRIVATE_LIBS ${E_PLATFORM_PRIVATE_LIBS})
  lf_module(audio DEPS platform spectrum LIBS ${E_AUDIO_LIBS} PRIVATE_LIBS ${E_AUDIO_PRIVATE_LIBS})
  lf_module(gl DEPS platform LIBS ${E_GL_LIBS})
  lf_module(render DEPS core platform gl LIBS ${E_RENDER_LIBS})
  lf_module(image DEPS platform render LIBS ${E_IMAGE_LIBS})
  lf_module(text DEPS platform render image LIBS ${E_TEXT_LIBS} PRIVATE_LIBS ${E_TEXT_PRIVATE_LIBS})
  lf_module(effects DEPS core LIBS ${E_EFFECTS_LIBS})
  lf_module(import3ds DEPS core)
  lf_module(scene DEPS core render image text effects)
  lf_module(runtime DEPS core platform audio render image scene)
  lf_module(app DEPS core platform audio render text runtime)
endfunction()

# Gives `target` the include root `root`: a folder holding, at <root>/<dir>, links to the shared
# headers of src/<dir> and to the folder of the platform layer built, and nothing else. So
# `#include "<dir>/x.h"` finds the module's headers, a higher module's header is not found, and
# neither is another platform layer's (`platform/win32/...` in the sdl build).
function(lf_module_include_root target root dir)
  set(base ${LF_INCLUDE_ROOTS}/${root}/${dir})
  if(IS_SYMLINK ${base})
    file(REMOVE ${base})  # a build folder from before the layers had folders of their own
  endif()
  file(MAKE_DIRECTORY ${base})
  # A header named *_internal.h is the module's own: its library sees it under a root of its
  # own, and the modules above do not.
  set(private ${LF_INCLUDE_ROOTS}-private/${root}/${dir})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    set(folder ${base})
    if(name MATCHES "_internal\\.h$")
      set(folder ${private})
      file(MAKE_DIRECTORY ${private})
      file(REMOVE ${base}/${name})  # a build folder from before such headers were kept apart
      target_include_directories(${target} PRIVATE ${LF_INCLUDE_ROOTS}-private/${root})
    endif()
    if(NOT EXISTS ${folder}/${name})
      file(CREATE_LINK ${header} ${folder}/${name} SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
  set(layer ${CMAKE_SOURCE_DIR}/src/${dir}/${LF_PLATFORM})
  if(IS_DIRECTORY ${layer} AND NOT EXISTS ${base}/${LF_PLATFORM})
    file(CREATE_LINK ${layer} ${base}/${LF_PLATFORM} SYMBOLIC RESULT linked)
    if(NOT linked EQUAL 0 AND CMAKE_HOST_WIN32)
      # Without the right to make symbolic links, a directory junction does the same job.
      file(TO_NATIVE_PATH ${base}/${LF_PLATFORM} link)
      file(TO_NATIVE_PATH ${layer} target)
      execute_process(COMMAND cmd /c mklink /J ${link} ${target} RESULT_VARIABLE linked
                      OUTPUT_QUIET)
    endif()
    if(NOT linked EQUAL 0)
      message(FATAL_ERROR "cannot link ${base}/${LF_PLATFORM} to ${layer}: ${linked}")
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${LF_INCLUDE_ROOTS}/${root})
endfunction()

# lf_layering_probe(<name> MODULE <module> INCLUDE <header> EXPECT <compiles|fails>)
# A test that compiles one line, `#include "<header>"`, with the include access of <module> and
# checks the outcome: the proof that the build itself refuses an upward include.
function(lf_layering_probe name)
  cmake_parse_arguments(P "" "MODULE;INCLUDE;EXPECT" "" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/layering-probes/${name}.cpp)
  file(WRITE ${source} "#include ${P_INCLUDE}\n")
  add_library(layering_probe_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(layering_probe_${name} PRIVATE lf_${P_MODULE})
  add_test(NAME layering.${name}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layering_probe_${name})
  string(REGEX REPLACE "[<>\"]" "" header ${P_INCLUDE})
  string(REPLACE "." "\\." header ${header})
  if(P_EXPECT STREQUAL "fails")
    # The compiler must have stopped at the missing header, not at anything else.
    set_tests_properties(layering.${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}.*(No such file|not found)")
  else()
    set_tests_properties(layering.${name} PROPERTIES
      FAIL_REGULAR_EXPRESSION "${header}.*(No such file|not found)")
  endif()
  # Builds in the same folder must not run side by side.
  set_tests_properties(layering.${name} PROPERTIES RESOURCE_LOCK build_tree LABELS layering)
endfunction()

# lf_import_prebuilt(<prefix>): the Ogg, Vorbis and FFT libraries the cross builds make from
# Debian's sources (scripts/build-windows.sh, scripts/build-web.sh) under <prefix>, as the
# targets lf_vorbis (vorbisfile, vorbis, ogg), lf_vorbisenc and lf_kissfft.
function(lf_import_prebuilt prefix)
  add_library(lf_vorbis INTERFACE)
  target_include_directories(lf_vorbis SYSTEM INTERFACE ${prefix}/include)
  target_link_libraries(lf_vorbis INTERFACE
    ${prefix}/lib/libvorbisfile.a ${prefix}/lib/libvorbis.a ${prefix}/lib/libogg.a)
  add_library(lf_vorbisenc INTERFACE)
  target_link_libraries(lf_vorbisenc INTERFACE ${prefix}/lib/libvorbisenc.a lf_vorbis)
  add_library(lf_kissfft INTERFACE)
  target_include_directories(lf_kissfft SYSTEM INTERFACE ${prefix}/include)
  target_link_libraries(lf_kissfft INTERFACE ${prefix}/lib/libkissfft-float.a)
endfunction()

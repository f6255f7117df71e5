# The web build, compiled with Emscripten (scripts/build-web.sh sets it up): the engine on the web
# layer (canvas and WebGL 2 through html5.h, the fixed-function layer, OpenAL on WebAudio), the
# intro as a page's .js and .wasm with its media packed beside them.
# LF_WEB_PREFIX holds libogg, libvorbis and kissfft built for wasm32.
if(NOT LF_WEB_PREFIX)
  message(FATAL_ERROR "LF_WEB_PREFIX must name the folder with the libraries built for wasm32")
endif()
# The optimisation of the other builds, so all compute the same pictures.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

# --- libraries built from Debian's sources
add_library(lf_web_vorbis INTERFACE)
target_include_directories(lf_web_vorbis SYSTEM INTERFACE ${LF_WEB_PREFIX}/include)
target_link_libraries(lf_web_vorbis INTERFACE
  ${LF_WEB_PREFIX}/lib/libvorbisfile.a ${LF_WEB_PREFIX}/lib/libvorbis.a ${LF_WEB_PREFIX}/lib/libogg.a)
add_library(lf_web_kissfft INTERFACE)
target_include_directories(lf_web_kissfft SYSTEM INTERFACE ${LF_WEB_PREFIX}/include)
target_link_libraries(lf_web_kissfft INTERFACE ${LF_WEB_PREFIX}/lib/libkissfft-float.a)

# --- the engine: the modules of every build (cmake/modules.cmake), on the web layer
include(${CMAKE_SOURCE_DIR}/cmake/modules.cmake)
lf_engine_modules(
  SPECTRUM_LIBS lf_web_kissfft
  PLATFORM_LIBS openal
  PLATFORM_PRIVATE_LIBS lf_web_vorbis)

# --- the intro: lumenfair.js and lumenfair.wasm, the media in lumenfair.data
add_executable(lumenfair src/app/main_web.cpp)
target_link_libraries(lumenfair PRIVATE lf_app)
set_target_properties(lumenfair PROPERTIES SUFFIX ".js")
# The decoded track alone is about 40 MB of memory.
target_link_options(lumenfair PRIVATE
  -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=ccall,cwrap -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=0 -lopenal
  "--preload-file=${CMAKE_SOURCE_DIR}/assets/music@/music"
  "--preload-file=${CMAKE_SOURCE_DIR}/assets/textures@/textures")

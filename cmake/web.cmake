# The web build, compiled with Emscripten (scripts/build-web.sh sets it up): the engine on the web
# layer (canvas and WebGL 2 through html5.h, the fixed-function layer, WebAudio), the
# intro as a page's .js and .wasm with its media packed beside them.
# LF_WEB_PREFIX holds libogg, libvorbis and kissfft built for wasm32.
if(NOT LF_WEB_PREFIX)
  message(FATAL_ERROR "LF_WEB_PREFIX must name the folder with the libraries built for wasm32")
endif()
# The optimisation of the other builds, so all compute the same pictures.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
# The engine reports its failures as the desktop does (a decoder's throw reaches the box that names
# the file and the reason); without exception support in the page every throw would abort it.
# WebAssembly's own exceptions cost no time where nothing is thrown, and 4 % of the .wasm.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fwasm-exceptions>)
add_link_options(-fwasm-exceptions)

# --- libraries built from Debian's sources
include(${CMAKE_SOURCE_DIR}/cmake/modules.cmake)
lf_import_prebuilt(${LF_WEB_PREFIX})

# --- the engine: the modules of every build (cmake/modules.cmake), on the web layer, which draws
# through the fixed-function layer
lf_engine_modules(
  SPECTRUM_LIBS lf_kissfft
  PLATFORM_LIBS lf_fixed_function
  AUDIO_PRIVATE_LIBS lf_vorbis)

# --- the intro: lumenfair.js and lumenfair.wasm, the media in lumenfair.data
lf_program(lumenfair SOURCES ${LF_INTRO_ENTRY} LIBS lf_app)
set_target_properties(lumenfair PROPERTIES SUFFIX ".js")
# The decoded track alone is about 40 MB of memory.
target_link_options(lumenfair PRIVATE
  -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=ccall,cwrap -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=0
  "--preload-file=${CMAKE_SOURCE_DIR}/assets/music@/music"
  "--preload-file=${CMAKE_SOURCE_DIR}/assets/textures@/textures")

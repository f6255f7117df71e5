# The music player tests encode their own short Ogg Vorbis tracks.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc ogg)
target_link_libraries(test_audio PRIVATE PkgConfig::VORBISENC)

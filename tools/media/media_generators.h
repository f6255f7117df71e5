// The show's media generators: each writes its files under an output root (the assets folder).
#pragma once

#include <string>

// Fonts the generators draw with (Debian fonts-dejavu-core / fonts-dejavu-extra)
constexpr const char* kTextFontPath =
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
constexpr const char* kLogoFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kLabelFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Images and the font description (textures/)
bool MakeFontAtlas(const std::string& root);      // font1l.jpg and font1.ini
bool MakeLogo(const std::string& root);           // lumenfair.jpg
bool MakeFilmScratches(const std::string& root);  // superfilm3.jpg
bool MakeCanopy(const std::string& root);         // canopy.jpg
// The desktop icon: the logo read back from root, scaled to size x size, written as a PNG
bool MakeIcon(const std::string& root, int size, const std::string& outPath);
// The Windows programs' icon: the logo at 16 to 256 pixels in one .ico file
bool MakeWindowsIcon(const std::string& root, const std::string& outPath);

// The music track (music/Lumenfair05.ogg)
bool MakeMusic(const std::string& root);

// The contact sheet of everything above (preview.png); reads the files back from root
bool MakeContactSheet(const std::string& root);

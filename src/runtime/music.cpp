/*
 * Opens the music output at kMusicRate, loads the track and starts it, in that order, because each
 * step needs the one before. A failure to open or load shows a message box and ends the process
 * with code 1, so callers get no error value to check.
 */
#include "runtime/music.h"

#include <string>

#include "platform/media_folder.h"
#include "audio/music_player.h"
#include "platform/platform.h"

void StartMusic() {
    if (!MusicInit(kMusicRate)) {
        platform::ShowMessageBox("Problem initializing FMod. \nProgram will now exit.", "   ",
                                 platform::MessageButtons::Ok, platform::MessageIcon::Information);
        platform::ExitProcess(1);
    }
    if (!MusicLoad(kMusicFile)) {
        // Leaving silently would look like a crash; name the file that is missing or broken.
        const std::string text = std::string("Could not load the music track \"") + kMusicFile +
                                 "\"." + MediaNotFoundNote();
        platform::ShowMessageBox(text.c_str(), "ERROR", platform::MessageButtons::Ok,
                                 platform::MessageIcon::Stop);
        platform::ExitProcess(1);
    }
    MusicPlay();
}

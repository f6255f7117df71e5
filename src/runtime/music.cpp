#include "runtime/music.h"

#include <cstdio>
#include <string>

#include "audio/music_player.h"
#include "platform/media_folder.h"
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
                                 "\".\n" + MusicLoadFailure() + MediaNotFoundNote();
        platform::ShowMessageBox(text.c_str(), "ERROR", platform::MessageButtons::Ok,
                                 platform::MessageIcon::Stop);
        platform::ExitProcess(1);
    }
    // A track cut short still plays, up to where its data stop: the show goes on in silence
    // after that, and whoever started it should know why.
    if (MusicCutShortAt() >= 0)
        std::fprintf(stderr,
                     "warning: the music track \"%s\" is cut short: its data end at %.1f s, and "
                     "the show is silent after that\n",
                     kMusicFile, MusicCutShortAt());
    MusicPlay();
}

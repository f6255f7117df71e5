// The setup dialog (template 101): a small SDL window with the resolution, music, windowed and
// overlay choices. Only shown when the build enables it.
#include <SDL.h>

#include "app/entry.h"

bool RunSetupDialog(SetupChoices* choices) {
    (void)choices;
    return true;
}

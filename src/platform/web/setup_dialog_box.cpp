// The setup dialog in the browser: the page offers no dialog, so the show runs with its
// built-in choices (as the other layers do without a display).
#include "platform/platform.h"

namespace platform {

bool RunSetupDialog(SetupDialogControls*) {
    return true;
}

bool SetupControlCentre(int, int*, int*) {
    return false;
}

}  // namespace platform

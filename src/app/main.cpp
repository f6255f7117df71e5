// The intro: ignores its command line and plays the show.
#include "app/entry.h"

int main() {
    return RunIntro();
}

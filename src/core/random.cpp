/*
 * Advances one file-wide state modulo 2^32 per draw; left unseeded it starts at 0 and first yields
 * 38 / 32767.
 */
#include "core/random.h"

static uint32_t randomState = 0;

void SeedRandom(uint32_t seed) {
    randomState = seed;
}

double Random01() {
    randomState = randomState * 214013u + 2531011u;
    const uint32_t r = (randomState >> 16) & 0x7FFFu;
    return static_cast<double>(r) / 32767.0;
}

void DiscardRandom(int count) {
    for (int i = 0; i < count; ++i) Random01();
}

uint32_t RandomState() {
    return randomState;
}

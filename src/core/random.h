// Random01: the one random source, a 32-bit linear congruential generator whose exact
// sequence the pictures depend on (same seed, same scene time, same picture).
#pragma once
#include <cstdint>

void SeedRandom(uint32_t seed);  // state := seed
double Random01();               // next draw r in 0..32767, returned as r / 32767
void DiscardRandom(int count);   // draws count values and ignores them
uint32_t RandomState();          // the raw generator state (tests, capture checks)

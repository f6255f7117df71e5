// Counts the C++ allocations of this test executable while counting is on.
#pragma once

bool CountingAllocationsAvailable();  // false in the sanitizer build
void StartCountingAllocations();
long StopCountingAllocations();  // allocations made since the start

// The pictures are computed in double precision on every build: a 32-bit build whose arithmetic
// kept more digits (the x87 unit at its extended precision) draws other pictures, e.g. a product
// that lands just above a whole number before its fraction is taken.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

namespace {

// What a computation that rounds to double at every step gives, or a description of the fault.
std::string RoundingFaults() {
    std::string faults;
    volatile double twoTo53 = 9007199254740992.0, one = 1.0, ten = 10.0;
    const double sum = twoTo53 + one;  // 2^53 + 1 is no double: it rounds back to 2^53
    if (sum - twoTo53 != 0.0) faults += "2^53 + 1 kept its last digit; ";
    const double product = 1.3 * ten;  // 13.000000000000000444 in extended precision
    if (product - std::floor(product) != 0.0) faults += "the fraction of 1.3 * 10 is not 0; ";
    return faults;
}

TEST(DoubleArithmetic, EveryStepRoundsToDoubleOnEveryThread) {
    EXPECT_EQ(RoundingFaults(), "") << "on the main thread";
    std::string worker;
    std::thread([&worker] { worker = RoundingFaults(); }).join();
    EXPECT_EQ(worker, "") << "on a worker thread (the images decode on one)";
}

}  // namespace

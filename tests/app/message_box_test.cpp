// Message boxes on the virtual X server, shown through the platform layer by this test program
// itself and answered with keys like a person would.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/intro_driver.h"
#include "platform/platform.h"

namespace {
using namespace introtest;

using MessageBoxTest = IntroDisplayTest;

// The show's boxes come while other threads allocate: pictures are decoded ahead, and the driver
// and the sound keep threads of their own. A box shown from a fork of such a process can inherit
// an allocator lock that some thread held at that instant, and then never appears.
TEST_F(MessageBoxTest, ABoxComesWhileOtherThreadsAllocate) {
    std::atomic<bool> busy{true};
    std::vector<std::thread> allocators;
    for (int t = 0; t < 2; ++t) {
        allocators.emplace_back([&busy, t] {
            std::vector<std::unique_ptr<char[]>> held(64);
            for (size_t i = 0; busy.load(std::memory_order_relaxed); ++i)
                held[i % held.size()].reset(new char[16 + (i * 37 + t) % 9000]);
        });
    }
    // Shared with the asking thread, which is left behind if the box never comes.
    auto answer = std::make_shared<std::atomic<int>>(-1);
    std::thread([answer] {
        *answer = static_cast<int>(platform::ShowMessageBox(
            "Shown while other threads allocate.", "Box under load",
            platform::MessageButtons::YesNo, platform::MessageIcon::Question));
    }).detach();

    const bool answered = AnswerBox("Box under load", "Return", 60);
    busy = false;
    for (std::thread& allocator : allocators) allocator.join();
    ASSERT_TRUE(answered) << "the box did not come, or could not be answered";
    ASSERT_TRUE(WaitFor(30, [&] { return *answer >= 0; })) << "the answer never came back";
    EXPECT_EQ(*answer, static_cast<int>(platform::MessageAnswer::Yes));  // Return answers Yes
}

}  // namespace

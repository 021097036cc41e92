/*
 * Checks that only one start at a time gets a given name. The launcher's side goes through
 * single_instance_or_focus and release_mutex, and the test plays the other instance by creating
 * the mutex itself. The window title matches nothing, so the result rests on the name alone.
 */
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <string>

#include "app/startup.hpp"
#include "platform/platform.hpp"

namespace veyra {
namespace {

int process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

// The process id keeps test runs at the same time from meeting each other's names.
std::string unique_name(const char* what) {
    return std::string("veyra2-test-") + what + "-" + std::to_string(process_id());
}

TEST(SingleInstance, TheFirstStartGoesOnAndReleasingLetsTheNextOneBeFirst) {
    const std::string name = unique_name("first");
    EXPECT_TRUE(single_instance_or_focus(name, "no window has this title"));
    release_mutex();
    EXPECT_TRUE(single_instance_or_focus(name, "no window has this title"));
    release_mutex();
    release_mutex();  // a second release finds nothing to close
}

TEST(SingleInstance, AStartWhileAnotherHoldsTheNameEndsEvenWithoutItsWindow) {
    const std::string name = unique_name("held");
    const platform::NamedMutexResult other = platform::create_named_mutex(name);
    ASSERT_EQ(other.outcome, platform::MutexOutcome::Created);
    EXPECT_FALSE(single_instance_or_focus(name, "no window has this title"));
    // Windows keeps a named mutex alive while any handle to it is open, so both sides let go
    // before the name is tried again.
    release_mutex();
    platform::close_named_mutex(*other.handle);
    EXPECT_TRUE(single_instance_or_focus(name, "no window has this title"));
    release_mutex();
}

}  // namespace
}  // namespace veyra

/*
 * Runs the launcher's start of the game against a real child process. The fixture writes a small
 * shell script as the client, and the script reports its environment and folder in a file that
 * wait_for_report reads back. A start needs readiness first, which become_ready brings by a posted
 * message and one drain; success closes the window, while a failure leaves the launcher open for
 * another press.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/paths.hpp"
#include "support/launcher_fixture.hpp"

namespace veyra {
namespace {

using testing::LauncherTest;
using testing::read_file;

class GameLaunchTest : public LauncherTest {
protected:
    void SetUp() override { make_launcher(); }

    // A stand-in game client that reports its environment and working folder.
    void install_client(mode_t mode = 0755) {
        // The script writes under another name and renames the result at the end, so a reader that
        // sees started.txt sees it complete.
        const auto exe = client.write(std::string(CLIENT_EXE),
                                      "#!/bin/sh\n"
                                      "printf '%s|%s|%s' \"$VEYRA2_LAUNCHER\" \"$(pwd)\" \"$#\" > started.txt.part\n"
                                      "mv started.txt.part started.txt\n");
        chmod(exe.c_str(), mode);
    }

    std::string wait_for_report() {
        const auto report = client.path() / "started.txt";
        // The client is a real process and does not follow the virtual clock; the wait gives up
        // after 500 sleeps of 10 ms, about five seconds.
        for (int i = 0; i < 500 && !std::filesystem::exists(report); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return read_file(report);
    }

    void become_ready() {
        launcher->q->post(UpdateReady{"ABRIR JOGO"});
        window.advance(80);
    }
};

TEST_F(GameLaunchTest, NothingHappensBeforeTheUpdateIsReady) {
    install_client();
    launcher->_play();
    EXPECT_FALSE(launcher->launched);
    EXPECT_FALSE(window.destroyed());
    EXPECT_EQ(launcher->st.status, "Verificando arquivos...");
}

TEST_F(GameLaunchTest, StartsTheClientInItsFolderMarkedAsLaunchedByUs) {
    install_client();
    setenv("VEYRA2_LAUNCHER", "0", 1);  // an inherited value is replaced, not duplicated
    become_ready();
    launcher->_play();
    // The client got its environment at the start, so the variable can go before the report is in.
    unsetenv("VEYRA2_LAUNCHER");
    EXPECT_TRUE(launcher->launched);
    EXPECT_TRUE(window.destroyed());
    EXPECT_EQ(wait_for_report(), "1|" + std::filesystem::canonical(client.path()).string() + "|0");

    launcher->_play();  // a second press while the first start is under way does nothing
    EXPECT_TRUE(launcher->launched);
}

TEST_F(GameLaunchTest, AMissingClientIsReportedAndALaterPressStartsIt) {
    become_ready();
    const std::size_t frames = window.frames_shown();
    launcher->_play();
    EXPECT_EQ(launcher->st.status, "Veyra 2 Client.exe nao encontrado.");
    EXPECT_EQ(window.frames_shown(), frames + 1);
    EXPECT_FALSE(launcher->launched);
    EXPECT_FALSE(window.destroyed());

    install_client();
    launcher->_play();
    EXPECT_TRUE(window.destroyed());
    EXPECT_EQ(wait_for_report().substr(0, 2), "1|");
}

TEST_F(GameLaunchTest, AFailedStartLeavesTheButtonUsable) {
    install_client(0644);  // not executable
    become_ready();
    launcher->_play();
    EXPECT_EQ(launcher->st.status, "Nao foi possivel abrir o jogo.");
    EXPECT_FALSE(launcher->launched);
    EXPECT_TRUE(launcher->ready);
    EXPECT_FALSE(window.destroyed());

    // The flag launched is still false after the failure, which is what lets the second press
    // through.
    chmod((client.path() / std::string(CLIENT_EXE)).c_str(), 0755);
    launcher->_play();
    EXPECT_TRUE(window.destroyed());
}

TEST_F(GameLaunchTest, ThePlayRegionStartsTheClientOnlyWithPressAndRelease) {
    install_client();
    become_ready();
    const auto [x, y] = std::pair{800, 620};  // inside the play button
    window.press(x, y);
    // 800 + 300 = 1100 lies beyond the 1000-pixel window, so the release finds no play region.
    window.release(x + 300, y);
    EXPECT_FALSE(window.destroyed());
    window.click(x, y);
    EXPECT_TRUE(window.destroyed());
    EXPECT_EQ(wait_for_report().substr(0, 2), "1|");
}

}  // namespace
}  // namespace veyra

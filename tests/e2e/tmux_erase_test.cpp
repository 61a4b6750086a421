// Backspace after a character echoed in the last column, in tmux itself:
// tmux keeps the cursor in that column with the wrap pending where xterm
// and the screen model move it, so only erasing by the cursor's address
// works in both. The editor runs in a tmux server of the test's own, typed
// at with send-keys and read with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/scratch_dir.h"
#include "tests/support/testfiles.h"
#include "tools/callerfile.h"

namespace {

const char* const Tmux = "/usr/bin/tmux";

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct TmuxServer {
    // The folder goes after the server is killed: members outlive the body
    // of the destructor.
    Scratch folder;
    const std::string dir = folder.dir;
    std::string socket = dir + "/tmux.sock";
    bool started = false;

    ~TmuxServer() {
        if (started) Run("kill-server");
    }

    std::string Command(const std::string& args) const {
        return std::string(Tmux) + " -S " + Quote(socket) + " " + args + " 2>/dev/null";
    }
    bool Run(const std::string& args) const { return std::system(Command(args).c_str()) == 0; }

    // The pane's 24 rows, each padded to 80 columns.
    std::vector<std::string> Capture() const {
        std::vector<std::string> rows;
        FILE* pipe = popen(Command("capture-pane -p -N").c_str(), "r");
        if (!pipe) return rows;
        char line[512];
        while (fgets(line, sizeof line, pipe)) {
            std::string row(line);
            if (!row.empty() && row.back() == '\n') row.pop_back();
            row.resize(80, ' ');
            rows.push_back(row);
        }
        pclose(pipe);
        rows.resize(24, std::string(80, ' '));
        return rows;
    }

    // Waits up to two seconds for row to read text from column on.
    bool WaitFor(int row, int column, const std::string& text) const {
        for (int i = 0; i < 200; ++i) {
            if (Capture()[size_t(row)].compare(size_t(column), text.size(), text) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST(Tmux, BackspaceInTheLastColumnErasesItAndTheNextCharacterStaysThere) {
    if (access(Tmux, X_OK) != 0) GTEST_SKIP() << "needs " << Tmux;
    TmuxServer tmux;
    ASSERT_FALSE(tmux.dir.empty());
    ASSERT_TRUE(WriteCallerFile(tmux.dir + "/user.bbs",
                                {MakeCaller("Ann Able", "Reno Nv", "01 Jun 98  12:00:00")}));
    // No status bar: the pane is the whole 80 x 24 window from the start.
    ASSERT_TRUE(WriteBytes(tmux.dir + "/tmux.conf", "set -g status off\n"));
    tmux.started = tmux.Run("-f " + Quote(tmux.dir + "/tmux.conf") +
                            " new-session -d -x 80 -y 24 -c " + Quote(tmux.dir) + " " +
                            Quote(SYSOP_BINARY));
    ASSERT_TRUE(tmux.started);
    ASSERT_TRUE(tmux.WaitFor(0, 0, "Command: "));
    const std::string statusRow = tmux.Capture()[1];

    // "Name: " takes columns 0-5; the 74th character lands in column 79.
    ASSERT_TRUE(tmux.Run("send-keys -l n"));
    ASSERT_TRUE(tmux.WaitFor(0, 0, "Name: Ann Able"));
    ASSERT_TRUE(tmux.Run("send-keys C-x"));
    ASSERT_TRUE(tmux.WaitFor(0, 0, "Name:          "));
    ASSERT_TRUE(tmux.Run("send-keys -l " + std::string(73, 'x') + "Y"));
    ASSERT_TRUE(tmux.WaitFor(0, 78, "xY"));

    ASSERT_TRUE(tmux.Run("send-keys BSpace"));
    EXPECT_TRUE(tmux.WaitFor(0, 78, "x ")) << tmux.Capture()[0];
    ASSERT_TRUE(tmux.Run("send-keys -l Z"));
    EXPECT_TRUE(tmux.WaitFor(0, 78, "xZ")) << tmux.Capture()[0];
    std::vector<std::string> screen = tmux.Capture();
    EXPECT_EQ(screen[0], "Name: " + std::string(73, 'x') + "Z");
    EXPECT_EQ(screen[1], statusRow) << "an echo wrapped onto the status line";

    // Two back: the last column by its address, the one before by backspace.
    ASSERT_TRUE(tmux.Run("send-keys BSpace BSpace"));
    EXPECT_TRUE(tmux.WaitFor(0, 77, "x  ")) << tmux.Capture()[0];
    ASSERT_TRUE(tmux.Run("send-keys -l AB"));
    EXPECT_TRUE(tmux.WaitFor(0, 77, "xAB")) << tmux.Capture()[0];
    EXPECT_EQ(tmux.Capture()[1], statusRow);
}

}  // namespace

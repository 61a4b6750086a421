// An import stopped part way: an interrupt, terminate or hang-up signal
// removes its temporary file and ends it by that signal, so the next
// import runs; a kill cannot be caught, and the next import names the file
// it left and says whether an import still holds it. Every other reason
// the temporary file cannot be made is said as the system gives it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/e2e/users/users_run.h"

namespace {

const char* const Temp = "new.bbs.import~";

bool WaitFor(const std::string& path, int maxMillis) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMillis);
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A folder with an export large enough that an import of it takes a while.
struct Exported {
    Scratch Folder;
    Exported() {
        std::string command = std::string(GENCALLERS_BINARY) + " bench 8000 " + Folder.Path("user.bbs");
        if (std::system(command.c_str()) != 0) return;
        WriteBytes(Folder.Path("export.json"), RunUsers({"export", "--format", "json", "--with-passwords"}, Folder.dir).Out);
    }
    UsersRun Import() const { return RunUsers({"import", "--from", "export.json", "-f", "new.bbs"}, Folder.dir); }
};

// Starts an import and stops it (SIGSTOP) once its temporary file is
// there, before it has finished.
bool StartAndStop(const Exported& e, UsersStarted* run) {
    *run = StartUsers({"import", "--from", "export.json", "-f", "new.bbs"}, e.Folder.dir);
    bool started = WaitFor(e.Folder.Path(Temp), 5000);
    kill(run->Pid, SIGSTOP);
    return started && !Exists(e.Folder.Path("new.bbs"));
}

TEST(ImportStopped, AnEndingSignalRemovesTheTemporaryFile) {
    Exported e;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        UsersStarted run;
        ASSERT_TRUE(StartAndStop(e, &run));
        kill(run.Pid, sig);
        kill(run.Pid, SIGCONT);
        UsersRun stopped = FinishUsers(&run);
        EXPECT_EQ(stopped.Code, 128 + sig) << stopped.Err;
        EXPECT_FALSE(Exists(e.Folder.Path(Temp)));
        EXPECT_FALSE(Exists(e.Folder.Path("new.bbs")));
    }
    UsersRun again = e.Import();
    EXPECT_EQ(again.Code, 0) << again.Err;
    EXPECT_TRUE(ReadFileBytes(e.Folder.Path("new.bbs")) == ReadFileBytes(e.Folder.Path("user.bbs")));
}

TEST(ImportStopped, AKilledImportsFileIsNamedForWhatItIs) {
    Exported e;
    UsersStarted run;
    ASSERT_TRUE(StartAndStop(e, &run));
    kill(run.Pid, SIGKILL);
    EXPECT_EQ(FinishUsers(&run).Code, 128 + SIGKILL);
    ASSERT_TRUE(Exists(e.Folder.Path(Temp)));
    auto before = FolderImage(e.Folder.dir);

    UsersRun left = e.Import();
    EXPECT_EQ(left.Code, 1);
    EXPECT_EQ(left.Err, std::string("sysop-users: ") + Temp +
                            ": left by an import that was killed before it finished; no import is using it: remove it "
                            "and import again\n");
    // One that an import still writes holds a lock on it.
    int held = open(e.Folder.Path(Temp).c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    UsersRun busy = e.Import();
    close(held);
    EXPECT_EQ(busy.Code, 1);
    EXPECT_NE(busy.Err.find(std::string(Temp) + ": another import is writing this temporary file now"),
              std::string::npos)
        << busy.Err;
    EXPECT_EQ(FolderImage(e.Folder.dir), before);

    ASSERT_EQ(unlink(e.Folder.Path(Temp).c_str()), 0);
    UsersRun again = e.Import();
    EXPECT_EQ(again.Code, 0) << again.Err;
}

TEST(ImportStopped, EachReasonTheTemporaryCannotBeMadeIsSaid) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join({MakeCaller("Ann Able", "Waco Tx", "05 Mar 84  09:07:03")}));
    WriteBytes(scratch.Path("export.csv"), RunUsers({"export"}, scratch.dir).Out);
    WriteBytes(scratch.Path("plain"), "a file, not a folder");
    const std::string longName(250, 'n');
    struct Case {
        std::string target;
        std::string message;
    };
    std::vector<Case> cases = {
        {"missing/new.bbs", "missing/new.bbs.import~: cannot create the temporary file: No such file or directory"},
        {"plain/new.bbs", "plain/new.bbs.import~: cannot create the temporary file: Not a directory"},
        {longName, longName + ".import~: cannot create the temporary file: File name too long"},
    };
    // Root writes into a folder without write permission all the same.
    if (geteuid() != 0) {
        mkdir(scratch.Path("locked").c_str(), 0555);
        cases.push_back({"locked/new.bbs", "locked/new.bbs.import~: cannot create the temporary file: Permission denied"});
    }
    auto before = FolderImage(scratch.dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.substr(0, 20));
        UsersRun run = RunUsers({"import", "--from", "export.csv", "-f", c.target}, scratch.dir);
        EXPECT_EQ(run.Code, 1);
        EXPECT_NE(run.Err.find("sysop-users: " + c.message + "; nothing written"), std::string::npos) << run.Err;
        EXPECT_EQ(FolderImage(scratch.dir), before);
    }
}

}  // namespace

// Times the editor's full-file walks on a large caller file against dd and
// cat over the same file, in one run: a full find with no match, a full
// mark-old pass and a purge, each through the real program under a
// pseudo-terminal. Also counts the bytes each walk sends to the terminal,
// the system calls per record and the peak memory, and prints one table of
// medians and ratios.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/pty_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Sysop, Work, Master;
int Records = 65535;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

int Run(const std::string& command) { return std::system(command.c_str()); }

double TimeCommand(const std::string& command) {
    auto start = Clock::now();
    if (Run(command) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return Seconds(start, Clock::now());
}

void FreshCopy() { Run("cp '" + Master + "' '" + Work + "/user.bbs'"); }

struct WalkResult {
    double Seconds;
    size_t Bytes;
};

// Waits until the output since offset holds text; false after maxMillis.
bool WaitFor(PtySession* s, size_t offset, const std::string& text, int maxMillis) {
    auto until = Clock::now() + std::chrono::milliseconds(maxMillis);
    while (s->output.find(text, offset) == std::string::npos) {
        if (Clock::now() > until) return false;
        PtySettle(s, 1, 5);
    }
    return true;
}

// Starts the editor, types the keys before the walk, then times from the
// key that starts the walk until its last message is on the screen.
WalkResult TimeWalk(const std::string& before, const std::string& start, const std::string& done,
                    const std::vector<std::string>& wrapper = {}) {
    PtySession s;
    std::vector<std::string> args = wrapper;
    std::string exe = Sysop;
    if (!wrapper.empty()) {
        exe = wrapper[0];
        args.erase(args.begin());
        args.push_back(Sysop);
    }
    args.push_back("user.bbs");
    if (!PtyStart(&s, exe, args, Work)) {
        std::fprintf(stderr, "cannot start %s\n", exe.c_str());
        std::exit(1);
    }
    WaitFor(&s, 0, "Command: ", 5000);
    PtySettle(&s, 50, 2000);
    for (char c : before) {
        PtyType(&s, std::string(1, c));
        PtySettle(&s, 20, 2000);
    }
    size_t offset = s.output.size();
    auto t0 = Clock::now();
    PtyType(&s, start);
    if (!WaitFor(&s, offset, done, 60000)) std::fprintf(stderr, "no '%s' seen\n", done.c_str());
    auto t1 = Clock::now();
    PtySettle(&s, 50, 2000);
    WalkResult r{Seconds(t0, t1), s.output.size() - offset};
    PtyType(&s, "q");
    PtyWaitExit(&s, 10000);
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Peak resident memory in KB from a /usr/bin/time -v report.
long PeakKb(const std::string& report) {
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "Maximum resident set size (kbytes): ";
        size_t at = line.find(key);
        if (at != std::string::npos) return std::atol(line.c_str() + at + key.size());
    }
    return -1;
}

// System calls of one find, counted by strace -c.
long CountSyscalls(const std::string& report) {
    std::ifstream in(report);
    std::string line;
    long total = -1;
    while (std::getline(in, line)) {
        if (line.find(" total") != std::string::npos) {
            std::istringstream fields(line);
            std::string pct, secs, usecs, calls;
            fields >> pct >> secs >> usecs >> calls;
            total = std::atol(calls.c_str());
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: walkbench SYSOP GENCALLERS WORKDIR [ROUNDS] [RECORDS]\n");
        return 2;
    }
    Sysop = argv[1];
    std::string gen = argv[2];
    Work = argv[3];
    int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
    if (argc > 5) Records = std::atoi(argv[5]);
    Master = Work + "/master.bbs";
    if (Run("'" + gen + "' bench " + std::to_string(Records) + " '" + Master + "'") != 0) return 1;
    std::string file = Work + "/user.bbs";

    std::vector<double> dd, cat, flushed, find, mark, purge;
    size_t findBytes = 0, markBytes = 0, purgeBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        FreshCopy();
        dd.push_back(TimeCommand("dd if='" + file + "' of=/dev/null bs=180 2>/dev/null"));
        cat.push_back(TimeCommand("cat '" + file + "' >/dev/null"));
        // The least a crash-safe rewrite of the file can cost: copy it and
        // flush the copy to the disk.
        flushed.push_back(TimeCommand("dd if='" + file + "' of='" + Work +
                                      "/copy.bbs' bs=128k conv=fdatasync 2>/dev/null"));
        WalkResult f = TimeWalk("fNobody", "\r", "Cant Find It");
        find.push_back(f.Seconds);
        findBytes = std::max(findBytes, f.Bytes);
        WalkResult m = TimeWalk("o30", "\r", "as deleted");
        mark.push_back(m.Seconds);
        markBytes = std::max(markBytes, m.Bytes);
        WalkResult p = TimeWalk("", "!", "Purged");
        purge.push_back(p.Seconds);
        purgeBytes = std::max(purgeBytes, p.Bytes);
    }

    FreshCopy();
    long syscalls = -1;
    if (access("/usr/bin/strace", X_OK) == 0) {
        TimeWalk("fNobody", "\r", "Cant Find It",
                 {"/usr/bin/strace", "-c", "-o", Work + "/strace.txt"});
        syscalls = CountSyscalls(Work + "/strace.txt");
    }
    long sysopKb = -1, catKb = -1;
    if (access("/usr/bin/time", X_OK) == 0) {
        TimeWalk("fNobody", "\r", "Cant Find It", {"/usr/bin/time", "-v", "-o", Work + "/time.txt"});
        sysopKb = PeakKb(Work + "/time.txt");
        Run("/usr/bin/time -v -o '" + Work + "/cattime.txt' cat '" + file + "' >/dev/null");
        catKb = PeakKb(Work + "/cattime.txt");
    }

    double ddm = Median(dd), catm = Median(cat);
    std::printf("%d records, %d rounds, medians\n", Records, rounds);
    std::printf("%-28s %10s %10s %12s %8s\n", "", "seconds", "x dd", "tty bytes", "target");
    std::printf("%-28s %10.4f %10.2f %12s %8s\n", "dd bs=180", ddm, 1.0, "", "");
    std::printf("%-28s %10.4f %10.2f %12s %8s\n", "cat", catm, catm / ddm, "", "");
    double flushm = Median(flushed);
    std::printf("%-28s %10.4f %10.2f %12s %8s\n", "copy + flush (dd fdatasync)", flushm,
                flushm / ddm, "", "");
    auto row = [&](const char* name, const std::vector<double>& v, size_t bytes) {
        double m = Median(v);
        bool ok = m <= 0.75 * ddm && bytes <= 65536;
        std::printf("%-28s %10.4f %10.2f %12zu %8s\n", name, m, m / ddm, bytes, ok ? "met" : "MISSED");
        return ok;
    };
    bool all = row("find, no match", find, findBytes);
    all = row("mark old, 30 days", mark, markBytes) && all;
    all = row("purge", purge, purgeBytes) && all;
    if (syscalls >= 0)
        std::printf("system calls per record (one find): %.2f\n", double(syscalls) / Records);
    if (sysopKb >= 0) {
        bool ok = sysopKb <= 2 * catKb;
        std::printf("peak memory: sysop %ld KB, cat %ld KB, ratio %.2f (target 2.00) %s\n", sysopKb,
                    catKb, double(sysopKb) / double(catKb), ok ? "met" : "MISSED");
        all = all && ok;
    }
    std::printf("every target %s\n", all ? "met" : "NOT met");
    return all ? 0 : 1;
}

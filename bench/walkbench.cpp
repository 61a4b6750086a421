// Times the editor's full-file walks on a large caller file against dd and
// cat over the same file, in one run: a full find with no match, a full
// mark-old pass, a purge (from the answer to its question) and the caller
// list's opening, sorts and where, each through the real program under a
// pseudo-terminal; and, when it is built, the companion's listing,
// export, queries and report in each of its forms. Also counts the bytes
// each of those sends to the terminal, the bytes a move with + or - sends
// over the demo board and an Up or Down in the list, the system calls per
// record, the flushes to the disk of a purge and the peak memory, and
// prints one table
// of medians, each row against its target. Exits 0 when every target is
// met.
#include <poll.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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

// A fresh copy of the board, and a fresh journal: each round's walks are
// journaled from nothing.
void FreshCopy() {
    Run("cp '" + Master + "' '" + Work + "/user.bbs'");
    Run("rm -f '" + Work + "/user.jnl' '" + Work + "/user.jnl-wal' '" + Work + "/user.jnl-shm'");
}

// The journal switched off for the program a walk starts.
const std::vector<std::string> JournalOff = {"/usr/bin/env", "SYSOP_JOURNAL=off"};

long FileBytes(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// The journal's entries, with the bytes of the purged records among them.
long JournalEntries(const char* where) {
    sqlite3* db = nullptr;
    long count = -1;
    std::string sql = std::string("SELECT count(*) FROM Entries WHERE ") + where;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2((Work + "/user.jnl").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        count = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return count;
}

struct WalkResult {
    double Seconds;
    size_t Bytes;
};

// Waits until the screen shows text; false after maxMillis. Reads the
// terminal as soon as bytes arrive, so the end of a walk is seen within
// microseconds rather than after a quiet spell. The screen, not the bytes:
// the editor sends only the cells that change, so a message that shares
// its start with the one before reaches the terminal without that start.
bool WaitFor(PtySession* s, const std::string& text, int maxMillis) {
    auto until = Clock::now() + std::chrono::milliseconds(maxMillis);
    while (ScreenText(s->screen).find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0 || s->masterFd < 0) return false;
        struct pollfd ready = {s->masterFd, POLLIN, 0};
        if (poll(&ready, 1, int(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t got = read(s->masterFd, buffer, sizeof buffer);
        if (got <= 0) return false;
        s->output.append(buffer, size_t(got));
        FeedScreen(s->screen, buffer, size_t(got));
    }
    return true;
}

// Starts the editor, types the keys before the walk and waits for ready
// (when not empty) to be on the screen, then times from the key that starts
// the walk until its last message is on the screen.
WalkResult TimeWalk(const std::string& before, const std::string& ready, const std::string& start,
                    const std::string& done, const std::vector<std::string>& wrapper = {}) {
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
    WaitFor(&s, "Command: ", 5000);
    PtySettle(&s, 50, 2000);
    for (char c : before) {
        PtyType(&s, std::string(1, c));
        PtySettle(&s, 20, 2000);
    }
    if (!ready.empty() && !WaitFor(&s, ready, 60000))
        std::fprintf(stderr, "no '%s' seen\n", ready.c_str());
    size_t offset = s.output.size();
    auto t0 = Clock::now();
    PtyType(&s, start);
    if (!WaitFor(&s, done, 60000)) std::fprintf(stderr, "no '%s' seen\n", done.c_str());
    auto t1 = Clock::now();
    PtySettle(&s, 50, 2000);
    WalkResult r{Seconds(t0, t1), s.output.size() - offset};
    PtyType(&s, "q");
    PtyWaitExit(&s, 10000);
    return r;
}

// The bytes one move with + or - sends on average over every record of the
// demo board and back, each key sent once the screen has settled after the
// one before; 0 when the editor could not be started.
double MoveBytes(const std::string& gen) {
    std::string demo = Work + "/demo.bbs";
    if (Run("'" + gen + "' demo '" + demo + "'") != 0) return 0;
    std::ifstream in(demo, std::ios::binary | std::ios::ate);
    long records = long(in.tellg()) / 180;
    PtySession s;
    if (records < 2 || !PtyStart(&s, Sysop, {"demo.bbs"}, Work)) return 0;
    WaitFor(&s, "Command: ", 5000);
    PtySettle(&s, 50, 2000);
    size_t offset = s.output.size();
    for (const char* key : {"+", "-"}) {
        for (long i = 1; i < records; ++i) {
            PtyType(&s, key);
            PtySettle(&s, 10, 2000);
        }
    }
    double bytes = double(s.output.size() - offset) / double(2 * (records - 1));
    PtyType(&s, "q");
    PtyWaitExit(&s, 10000);
    return bytes;
}

// The caller list over the large file: the seconds and tty bytes of
// opening it, of each sort and of a where, from the key to the screen that
// shows it, and the bytes an Up or a Down sends on average.
struct ListTimes {
    std::vector<std::string> Names;  // "open", "sort by name", ...
    std::vector<double> Seconds;
    std::vector<size_t> Bytes;
    double MoveBytes = 0;
};

ListTimes TimeList() {
    ListTimes t;
    PtySession s;
    if (!PtyStart(&s, Sysop, {"user.bbs"}, Work)) {
        std::fprintf(stderr, "cannot start %s\n", Sysop.c_str());
        std::exit(1);
    }
    WaitFor(&s, "Command: ", 5000);
    PtySettle(&s, 50, 2000);
    // Each step: the keys typed before the clock starts, the key timed,
    // and the text the screen shows once it is done.
    struct Step {
        const char* Name;
        const char* Before;
        const char* Key;
        std::string Done;
    };
    const std::string all = "Callers: " + std::to_string(Records) + " of " + std::to_string(Records);
    const Step steps[] = {
        {"list open", "", "l", all + ", by record number"},
        {"list sort by name", "", "n", all + ", by name"},
        {"list sort by last call", "", "l", all + ", by last call"},
        {"list sort by times", "", "t", all + ", by times called"},
        {"list sort by number", "", "#", all + ", by record number"},
        {"list where DaysSince", "/DaysSince > 365", "\r", ", where DaysSince > 365"},
    };
    for (const Step& step : steps) {
        if (*step.Before) {
            PtyType(&s, step.Before);
            PtySettle(&s, 50, 2000);
        }
        size_t offset = s.output.size();
        auto t0 = Clock::now();
        PtyType(&s, step.Key);
        if (!WaitFor(&s, step.Done, 60000)) std::fprintf(stderr, "no '%s' seen\n", step.Done.c_str());
        auto t1 = Clock::now();
        PtySettle(&s, 50, 2000);
        t.Names.push_back(step.Name);
        t.Seconds.push_back(Seconds(t0, t1));
        t.Bytes.push_back(s.output.size() - offset);
    }
    // Down and Up within one screen of the list, each key once the one
    // before has settled.
    size_t offset = s.output.size();
    const int moves = 10;
    for (const char* key : {"\033[B", "\033[A"})
        for (int i = 0; i < moves; ++i) {
            PtyType(&s, key);
            PtySettle(&s, 10, 2000);
        }
    t.MoveBytes = double(s.output.size() - offset) / (2 * moves);
    PtyType(&s, "\033");
    PtySettle(&s, 100, 2000);
    PtyType(&s, "q");
    PtyWaitExit(&s, 10000);
    return t;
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

// The flushes to the disk in an strace log of fsync, fdatasync, syncfs and
// sync: how many, and of which call ("fdatasync 2, fsync 1").
std::pair<long, std::string> CountFlushes(const std::string& log) {
    std::ifstream in(log);
    if (!in) return {-1, ""};
    std::string line;
    std::vector<std::pair<std::string, long>> calls;
    long total = 0;
    while (std::getline(in, line)) {
        // "1234 fdatasync(4) = 0": the process number, then the call.
        size_t start = line.find(' ');
        size_t open = line.find('(');
        if (start == std::string::npos || open == std::string::npos || open < start) continue;
        size_t name = line.find_first_not_of(' ', start);
        std::string call = line.substr(name, open - name);
        auto known = std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == call; });
        if (known == calls.end())
            calls.push_back({call, 1});
        else
            ++known->second;
        ++total;
    }
    std::string names;
    for (const auto& c : calls) names += (names.empty() ? "" : ", ") + c.first + " " + std::to_string(c.second);
    return {total, names};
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

// One line of the table: a timed command against its target, which is a
// ratio to one of the baselines timed in the same run.
struct Row {
    std::string Name;
    double Seconds;
    std::string Bytes;     // tty bytes, or "" where nothing reaches a terminal
    std::string PeakKb;    // peak memory, or "" where it is not a target
    double Limit;          // the most the row may take, times the base
    const char* BaseName;  // "dd", "cat", "copy+flush"
    double Base;           // the base's median seconds
    bool Ok;               // the other conditions of the target hold
    std::string Skipped;   // why the row was not run, or ""
    std::string Also;      // the target's other conditions, as shown
    double Ratio = -1;     // the ratio judged, when not Seconds / Base
};

const char* const Format = "%-24s %8s %6s %9s %7s  %-24s %s\n";

std::string Fixed(double v, int places) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    return text;
}

void PrintBase(const char* name, double seconds, double dd) {
    std::printf("%-24s %8s %6s\n", name, Fixed(seconds, 4).c_str(), Fixed(seconds / dd, 2).c_str());
}

// Prints the row; true when its target is met, and its name goes to missed
// when not. A skipped row counts as neither.
bool PrintRow(const Row& r, double dd, std::vector<std::string>* missed) {
    std::string target = "<= " + Fixed(r.Limit, 2) + " x " + r.BaseName + r.Also;
    if (!r.Skipped.empty()) {
        std::printf(Format, r.Name.c_str(), "-", "-", "-", "-", target.c_str(),
                    ("skipped: " + r.Skipped).c_str());
        return true;
    }
    double ratio = r.Ratio >= 0 ? r.Ratio : r.Seconds / r.Base;
    bool ok = r.Ok && ratio <= r.Limit;
    std::string result = (ok ? "met (" : "MISSED (") + Fixed(ratio, 2) + " x " + r.BaseName + ")";
    std::printf(Format, r.Name.c_str(), Fixed(r.Seconds, 4).c_str(), Fixed(r.Seconds / dd, 2).c_str(),
                r.Bytes.c_str(), r.PeakKb.c_str(), target.c_str(), result.c_str());
    if (!ok) missed->push_back(r.Name);
    return ok;
}

// The companion's commands over the file, run rounds times with the
// output thrown away; the median seconds and the peak memory of one more
// run (-1 when /usr/bin/time is missing). Seconds are -1 when a run failed.
std::pair<double, long> TimeCompanion(const std::string& users, const std::string& command,
                                      const std::string& file, int rounds) {
    std::string run = "'" + users + "' " + command + " -f '" + file + "' >/dev/null";
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        if (Run(run) != 0) {
            std::fprintf(stderr, "failed: %s\n", run.c_str());
            return {-1, -1};
        }
        times.push_back(Seconds(start, Clock::now()));
    }
    long kb = -1;
    if (access("/usr/bin/time", X_OK) == 0) {
        std::string report = Work + "/userstime.txt";
        Run("/usr/bin/time -v -o '" + report + "' " + run);
        kb = PeakKb(report);
    }
    return {Median(times), kb};
}

}  // namespace

int main(int argc, char** argv) {
    // --users PATH: the companion program, timed when given and present.
    std::string users;
    if (argc > 2 && std::string(argv[1]) == "--users") {
        users = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: walkbench [--users SYSOP-USERS] SYSOP GENCALLERS WORKDIR [ROUNDS] "
                     "[RECORDS]\n");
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

    std::vector<double> dd, cat, flushed, find, mark, purge, markOff, purgeOff;
    long markJournal = 0, markEntries = -1, purgeJournal = 0, purgeEntries = -1;
    size_t findBytes = 0, markBytes = 0, purgeBytes = 0;
    std::vector<ListTimes> lists;
    for (int round = 0; round < rounds; ++round) {
        FreshCopy();
        dd.push_back(TimeCommand("dd if='" + file + "' of=/dev/null bs=180 2>/dev/null"));
        cat.push_back(TimeCommand("cat '" + file + "' >/dev/null"));
        // The least a crash-safe rewrite of the file can cost: copy it and
        // flush the copy to the disk.
        flushed.push_back(TimeCommand("dd if='" + file + "' of='" + Work +
                                      "/copy.bbs' bs=128k conv=fdatasync 2>/dev/null"));
        WalkResult f = TimeWalk("fNobody", "", "\r", "Cant Find It");
        find.push_back(f.Seconds);
        findBytes = std::max(findBytes, f.Bytes);
        WalkResult m = TimeWalk("o30", "", "\r", "as deleted");
        mark.push_back(m.Seconds);
        markBytes = std::max(markBytes, m.Bytes);
        if (round == 0) {
            markJournal = FileBytes(Work + "/user.jnl");
            markEntries = JournalEntries("Field IS NOT NULL");
        }
        lists.push_back(TimeList());
        WalkResult p = TimeWalk("!", "(Y/N)", "y", "Purged");
        purge.push_back(p.Seconds);
        purgeBytes = std::max(purgeBytes, p.Bytes);
        if (round == 0) {
            purgeJournal = FileBytes(Work + "/user.jnl") - markJournal;
            purgeEntries = JournalEntries("Bytes IS NOT NULL");
        }
        // The same walks with the journal off, in the same round.
        FreshCopy();
        markOff.push_back(TimeWalk("o30", "", "\r", "as deleted", JournalOff).Seconds);
        purgeOff.push_back(TimeWalk("!", "(Y/N)", "y", "Purged", JournalOff).Seconds);
    }

    FreshCopy();
    long syscalls = -1;
    if (access("/usr/bin/strace", X_OK) == 0) {
        TimeWalk("fNobody", "", "\r", "Cant Find It",
                 {"/usr/bin/strace", "-c", "-o", Work + "/strace.txt"});
        syscalls = CountSyscalls(Work + "/strace.txt");
    }
    // The flushes of one purge, which is what a crash-safe purge must wait
    // for: each of the two new files, and the folder before the swap (the
    // backup's link and the new files' names on the disk before the user
    // file's name moves) and after it (the swap itself).
    const long FlushLimit = 4;
    long flushes = -1;
    std::string flushCalls;
    if (access("/usr/bin/strace", X_OK) == 0) {
        FreshCopy();
        std::string log = Work + "/flushes.txt";
        // The purge's own flushes: the journal's commit adds one more.
        TimeWalk("!", "(Y/N)", "y", "Purged",
                 {"/usr/bin/env", "SYSOP_JOURNAL=off", "/usr/bin/strace", "-f", "-qq", "-e",
                  "trace=fsync,fdatasync,syncfs,sync", "-o", log});
        std::pair<long, std::string> counted = CountFlushes(log);
        flushes = counted.first;
        flushCalls = counted.second;
    }

    long sysopKb = -1, catKb = -1;
    if (access("/usr/bin/time", X_OK) == 0) {
        TimeWalk("fNobody", "", "\r", "Cant Find It", {"/usr/bin/time", "-v", "-o", Work + "/time.txt"});
        sysopKb = PeakKb(Work + "/time.txt");
        Run("/usr/bin/time -v -o '" + Work + "/cattime.txt' cat '" + file + "' >/dev/null");
        catKb = PeakKb(Work + "/cattime.txt");
    }

    double moveBytes = MoveBytes(gen);

    double ddm = Median(dd), catm = Median(cat), flushm = Median(flushed);
    // A walk's screen traffic stays under 64 KB whatever the file's size.
    const size_t TtyLimit = 65536;
    // The disk's flush time drifts while a run goes on, so each purge is
    // set against the flushed copy of its own round, moments before it.
    // The floors of mark old and the purge are the record layer's own work,
    // timed with the journal off; what the journal adds is held to its own
    // rows below.
    std::vector<double> purgeRatios;
    for (size_t i = 0; i < purgeOff.size(); ++i) purgeRatios.push_back(purgeOff[i] / flushed[i]);
    std::vector<Row> rows = {
        {"find, no match", Median(find), std::to_string(findBytes), "", 2.0, "cat", catm,
         findBytes <= TtyLimit, "", ""},
        {"mark old, journal off", Median(markOff), std::to_string(markBytes), "", 0.75, "dd", ddm,
         markBytes <= TtyLimit, "", ""},
        // The flushes dominate and their time moves with the disk from
        // run to run, so the purge is held to twice the flushed copy.
        {"purge, journal off", Median(purgeOff), std::to_string(purgeBytes), "", 2.0, "copy+flush", flushm,
         purgeBytes <= TtyLimit, "", "", Median(purgeRatios)},
        // The journal's cost: the walks above against the same walks with
        // SYSOP_JOURNAL=off, round by round.
        {"mark old, journal on", Median(mark), "", "", 2.0, "off", Median(markOff), true, "", ""},
        {"purge, journal on", Median(purge), "", "", 2.0, "off", Median(purgeOff), true, "", ""},
    };
    // The caller list: each step at most three quarters of dd and 4 KB
    // to the terminal; an Up or a Down at most 200 bytes.
    const size_t ListTtyLimit = 4096;
    const double ListMoveLimit = 200;
    double listMoveBytes = 0;
    for (const ListTimes& l : lists) listMoveBytes = std::max(listMoveBytes, l.MoveBytes);
    for (size_t i = 0; !lists.empty() && i < lists[0].Names.size(); ++i) {
        std::vector<double> seconds;
        size_t bytes = 0;
        for (const ListTimes& l : lists) {
            seconds.push_back(l.Seconds[i]);
            bytes = std::max(bytes, l.Bytes[i]);
        }
        rows.push_back({lists[0].Names[i], Median(seconds), std::to_string(bytes), "", 0.75, "dd", ddm,
                        bytes <= ListTtyLimit, "", ", 4 KB"});
    }
    // The companion's rows, each against a share of dd bs=180 and a
    // multiple of cat's memory: a listing at most half of dd and twice the
    // memory of cat; the JSON export writes about four times the bytes of
    // the file, so it may take three quarters; a query, which SQLite runs
    // over the view, and a report, which also sorts out its top lists and
    // (with -o) flushes its file to the disk, at most dd itself and three
    // times cat's memory.
    struct Companion {
        const char* Name;
        std::string Command;
        double Limit;
        long MemoryTimes;
    };
    const std::string output = " -o '" + Work + "/report.out'";
    const Companion companion[] = {
        {"sysop-users list csv", "list --format csv", 0.5, 2},
        {"sysop-users export json", "export --format json", 0.75, 2},
        {"list --where DaysSince", "list --where 'DaysSince > 365' --format csv", 1.0, 3},
        {"sql GROUP BY privilege", "sql 'SELECT PrivilegeName, count(*) FROM callers GROUP BY 1'", 1.0, 3},
        {"sysop-users report text", "report", 1.0, 3},
        {"sysop-users report json", "report --format json", 1.0, 3},
        {"report html -o", "report --format html" + output, 1.0, 3},
        {"report bulletin -o", "report --format bulletin" + output, 1.0, 3},
    };
    for (const Companion& c : companion) {
        Row r{c.Name, 0, "", "", c.Limit, "dd", ddm, true, "", ", " + std::to_string(c.MemoryTimes) + " x cat KB"};
        if (users.empty() || access(users.c_str(), X_OK) != 0) {
            r.Skipped = "sysop-users not built";
        } else {
            FreshCopy();
            std::pair<double, long> t = TimeCompanion(users, c.Command, file, rounds);
            r.Seconds = t.first;
            r.Ok = t.first >= 0 && (t.second < 0 || catKb < 0 || t.second <= c.MemoryTimes * catKb);
            r.PeakKb = t.second >= 0 ? std::to_string(t.second) : "n/a";
            if (t.first < 0) r.Seconds = 0;
        }
        rows.push_back(r);
    }

    // set --apply changing every record, against mark old, the other
    // pass that writes records back in runs under locks. Each round starts
    // from a fresh copy, since a second set would find nothing to change.
    Row set{"set --where ... --apply", 0, "", "", 2.0, "mark old", Median(mark), true, "", ""};
    if (users.empty() || access(users.c_str(), X_OK) != 0) {
        set.Skipped = "sysop-users not built";
    } else {
        std::string command = "'" + users + "' set -f '" + file + "' --where 'MsgArea > 0' MsgArea=9 --apply";
        std::vector<double> times;
        for (int round = 0; round < rounds && set.Ok; ++round) {
            FreshCopy();
            std::string out = Work + "/set.out";
            times.push_back(TimeCommand(command + " >'" + out + "'"));
            // Every record changed, or the row measured something else.
            std::ifstream said(out);
            std::string line;
            std::getline(said, line);
            set.Ok = line == std::to_string(Records) + " records changed";
            if (!set.Ok) std::fprintf(stderr, "set said: %s\n", line.c_str());
        }
        set.Seconds = Median(times);
    }
    rows.push_back(set);

    std::printf("%d records, %d rounds, medians\n", Records, rounds);
    std::printf(Format, "", "seconds", "x dd", "tty bytes", "peak KB", "target", "result");
    PrintBase("dd bs=180", ddm, ddm);
    PrintBase("cat", catm, ddm);
    PrintBase("dd bs=128k fdatasync", flushm, ddm);
    std::vector<std::string> missed;
    for (const Row& r : rows) PrintRow(r, ddm, &missed);
    std::printf("copy+flush is dd bs=128k fdatasync, the purge set against it round by round; a walk also\n"
                "sends at most %zu tty bytes\n",
                TtyLimit);
    bool listMovesOk = listMoveBytes > 0 && listMoveBytes <= ListMoveLimit;
    std::printf("Up and Down in the caller list: %.1f tty bytes a key (target %.0f) %s\n", listMoveBytes,
                ListMoveLimit, listMovesOk ? "met" : "MISSED");
    if (!listMovesOk) missed.push_back("bytes a move in the list");
    // A move on the form sends only the cells that change.
    const double MoveLimit = 200;
    bool movesOk = moveBytes > 0 && moveBytes <= MoveLimit;
    std::printf("+ and - over the demo board: %.1f tty bytes a key (target %.0f) %s\n", moveBytes,
                MoveLimit, movesOk ? "met" : "MISSED");
    if (!movesOk) missed.push_back("bytes a move");
    if (syscalls >= 0)
        std::printf("system calls per record (one find): %.2f\n", double(syscalls) / Records);
    // About 100 bytes a changed field, and a purged record's 180 on top.
    if (markEntries > 0 && purgeEntries > 0) {
        double perField = double(markJournal) / double(markEntries);
        double perPurged = double(purgeJournal) / double(purgeEntries);
        bool ok = perField <= 100 && perPurged <= 280;
        std::printf("journal bytes: %.1f per changed field (%ld entries), %.1f per purged record (%ld), "
                    "target <= 100 and <= 280 %s\n",
                    perField, markEntries, perPurged, purgeEntries, ok ? "met" : "MISSED");
        if (!ok) missed.push_back("journal bytes");
    } else {
        std::printf("journal bytes: not measured, no journal entries seen\n");
    }
    if (flushes >= 0) {
        bool ok = flushes <= FlushLimit;
        std::printf("flushes per purge: %ld (%s), target <= %ld %s\n", flushes, flushCalls.c_str(), FlushLimit,
                    ok ? "met" : "MISSED");
        if (!ok) missed.push_back("flushes per purge");
    } else {
        std::printf("flushes per purge: skipped, no /usr/bin/strace\n");
    }
    if (sysopKb >= 0) {
        bool ok = sysopKb <= 2 * catKb;
        std::printf("peak memory: sysop %ld KB, cat %ld KB, ratio %.2f (target 2.00) %s\n", sysopKb,
                    catKb, double(sysopKb) / double(catKb), ok ? "met" : "MISSED");
        if (!ok) missed.push_back("peak memory");
    } else {
        std::printf("peak memory: skipped, no /usr/bin/time\n");
    }
    if (missed.empty()) {
        std::printf("every target met\n");
        return 0;
    }
    std::string names;
    for (const std::string& n : missed) names += (names.empty() ? "" : ", ") + n;
    std::printf("targets not met: %s\n", names.c_str());
    return 1;
}

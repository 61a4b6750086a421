// The purge: the three files it leaves, byte for byte; its helper files
// beside the user file; and its failures on real faults, each leaving the
// user file whole, open and the editor on a record read from it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/editor.h"
#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/harness/scratch_dir.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"
#include "tools/callerfile.h"
#include "userfile/purge.h"
#include "tests/support/testfiles.h"
#include "userfile/record.h"

namespace {


UserRecord Unmarked(UserRecord r) {
    SetWord(r.Flags, 0);
    return r;
}

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
    return names;
}


// True when file, open, is the file under path.
bool OpenFileIs(int file, const std::string& path) {
    struct stat open, named;
    return file >= 0 && fstat(file, &open) == 0 && stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Five callers: 2 marked and Normal (goes), 4 marked and Extra (stays),
// 3 with flag bits other than the mark, 5 with the top bit set.
std::vector<UserRecord> FiveCallers() {
    return {
        MakeCaller("Ann One", "Troy, NY", "01 Dec 26  10:00:00"),
        MakeCaller("Bob Two", "Reno, NV", "02 Dec 26  10:00:00", Normal, 0, 1),
        MakeCaller("Cal Three", "Ames, IA", "03 Dec 26  10:00:00", Normal, 0, 6),
        MakeCaller("Dee Four", "Erie, PA", "04 Dec 26  10:00:00", Extra, 0, 1),
        MakeCaller("Eve Five", "Waco, TX", "05 Dec 26  10:00:00", Twit, 0, 0x8000),
    };
}

class PurgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        InitTerminalGeometry();
        Dir = MakeScratchDir();
        ASSERT_FALSE(Dir.empty());
        Path = Dir + "/user.bbs";
        Temp = Dir + "/user$$$$.$$$";
        Old = Dir + "/user.old";
        Backup = Dir + "/user.bak";
    }
    void TearDown() override {
        FileClose(Form.File);
        Form.File = -1;
        RemoveTree(Dir);
    }

    // Opens path as the editor's user file and stands on record n.
    void OpenOn(const std::string& path, uint16_t n) {
        Form = FormState();
        Form.File = FileOpen(path.c_str(), OpenReadWrite);
        Form.Path = path;
        ASSERT_GE(Form.File, 0);
        ASSERT_TRUE(LoadRecord(&Form, n));
    }

    // After a failed purge: the user file as it was, open under its own
    // name, and the editor on the record it stood on, as the file holds it.
    void ExpectUntouched(const std::string& before, uint16_t record, const char* label) {
        EXPECT_EQ(ReadFileBytes(Path), before) << label;
        EXPECT_TRUE(OpenFileIs(Form.File, Path)) << label;
        EXPECT_EQ(Form.Number, record) << label;
        EXPECT_EQ(std::memcmp(&Form.Record, before.data() + (record - 1) * RecordSize, RecordSize),
                  0)
            << label;
        EXPECT_FALSE(RecordChanged(Form)) << label;
    }

    std::string Dir, Path, Temp, Old, Backup;
    FormState Form;
};

TEST_F(PurgeTest, FiveRecordsByteForByte) {
    std::vector<UserRecord> before = FiveCallers();
    ASSERT_TRUE(WriteCallerFile(Path, before));
    OpenOn(Path, 3);
    RunPurge(&Form, Path);

    std::vector<UserRecord> kept = {Unmarked(before[0]), Unmarked(before[2]), Unmarked(before[3]),
                                    Unmarked(before[4])};
    EXPECT_EQ(ReadFileBytes(Path), Join(kept));
    EXPECT_EQ(ReadFileBytes(Old), Join({Unmarked(before[1])}));
    EXPECT_EQ(ReadFileBytes(Backup), Join(before));
    EXPECT_FALSE(Exists(Temp));
    EXPECT_EQ(Entries(Dir), (std::set<std::string>{"user.bbs", "user.old", "user.bak"}));
    EXPECT_EQ(LastStatus(), "Purged 1 recds");

    // The editor works on the new file from its record 1.
    EXPECT_TRUE(OpenFileIs(Form.File, Path));
    EXPECT_EQ(Form.Number, 1);
    EXPECT_TRUE(SameBytes(Form.Record, kept[0]));
    EXPECT_FALSE(RecordChanged(Form));
    ASSERT_TRUE(LoadRecord(&Form, 4));
    EXPECT_TRUE(SameBytes(Form.Record, kept[3]));
    EXPECT_FALSE(LoadRecord(&Form, 5));
}

TEST_F(PurgeTest, LeftoversOfEarlierPurgesAreReplaced) {
    // With and without a backup from before, and with a temp and an old
    // file left by a purge that failed: none of their bytes survive.
    struct Case {
        const char* label;
        bool backup, temp, old;
    } cases[] = {
        {"first purge, nothing beside the file", false, false, false},
        {"backup from an earlier purge", true, false, false},
        {"temp and old files left over", false, true, true},
        {"all left over, and the temporaries of the archive", true, true, true},
    };
    const std::string junk(5 * RecordSize + 77, 'J');
    for (const Case& c : cases) {
        std::vector<UserRecord> before = FiveCallers();
        ASSERT_TRUE(WriteCallerFile(Path, before));
        FileDelete(Backup.c_str());
        FileDelete(Old.c_str());
        if (c.backup) {
            ASSERT_TRUE(WriteBytes(Backup, junk));
        }
        if (c.temp) {
            ASSERT_TRUE(WriteBytes(Temp, junk));
        }
        if (c.old) {
            ASSERT_TRUE(WriteBytes(Old, junk));
        }
        if (c.backup && c.temp) {
            ASSERT_TRUE(WriteBytes(Dir + "/user$old.$$$", junk));
            ASSERT_TRUE(WriteBytes(Dir + "/user$bak.$$$", junk));
        }
        OpenOn(Path, 1);
        RunPurge(&Form, Path);
        EXPECT_EQ(LastStatus(), "Purged 1 recds") << c.label;
        EXPECT_EQ(ReadFileBytes(Path), Join({Unmarked(before[0]), Unmarked(before[2]),
                                              Unmarked(before[3]), Unmarked(before[4])}))
            << c.label;
        EXPECT_EQ(ReadFileBytes(Old), Join({Unmarked(before[1])})) << c.label;
        EXPECT_EQ(ReadFileBytes(Backup), Join(before)) << c.label;
        EXPECT_EQ(Entries(Dir), (std::set<std::string>{"user.bbs", "user.old", "user.bak"}))
            << c.label;
        FileClose(Form.File);
        Form.File = -1;
    }
}

TEST_F(PurgeTest, FileLockedByAnotherPurgeIsInUse) {
    // Another open of the file holds the whole-file lock, as a second
    // editor's purge does; after about two seconds this one gives up.
    std::vector<UserRecord> before = FiveCallers();
    ASSERT_TRUE(WriteCallerFile(Path, before));
    ASSERT_TRUE(WriteBytes(Backup, "previous backup"));
    std::set<std::string> entries = Entries(Dir);
    int other = FileOpen(Path.c_str(), OpenReadWrite);
    ASSERT_GE(other, 0);
    ASSERT_EQ(FileLockRange(other, 0, 0, 0), 0);
    OpenOn(Path, 3);
    RunPurge(&Form, Path);
    EXPECT_EQ(LastStatus(), "File in use");
    ExpectUntouched(Join(before), 3, "locked");
    EXPECT_EQ(Entries(Dir), entries);
    EXPECT_EQ(ReadFileBytes(Backup), "previous backup");

    // Once the other lets go the purge goes through, and holds no lock after.
    FileClose(other);
    ResetConsole();
    RunPurge(&Form, Path);
    EXPECT_EQ(LastStatus(), "Purged 1 recds");
    other = FileOpen(Path.c_str(), OpenReadWrite);
    EXPECT_EQ(FileLockRange(other, 0, 0, 0), 0);
    FileClose(other);
}

TEST_F(PurgeTest, FailedPurgeLetsGoOfItsLock) {
    // A refused purge must not leave the board locked out of the file.
    std::vector<UserRecord> before = FiveCallers();
    ASSERT_TRUE(WriteCallerFile(Path, before));
    ASSERT_EQ(mkdir(Backup.c_str(), 0777), 0);
    OpenOn(Path, 1);
    RunPurge(&Form, Path);
    EXPECT_EQ(LastStatus(), "Cant remove user.bak");
    int board = FileOpen(Path.c_str(), OpenReadWrite);
    EXPECT_EQ(FileLockRange(board, 0, RecordSize, 0), 0);
    FileClose(board);
}

TEST_F(PurgeTest, NoMarkedRecordClearsFlagsOnly) {
    std::vector<UserRecord> before = FiveCallers();
    SetWord(before[1].Flags, 0);
    SetWord(before[3].Flags, 0);
    // Bytes after the last whole record belong to no record.
    std::string original = Join(before) + "partial";
    ASSERT_TRUE(WriteBytes(Path, original));
    OpenOn(Path, 2);
    RunPurge(&Form, Path);
    std::vector<UserRecord> expected;
    for (const UserRecord& r : before) expected.push_back(Unmarked(r));
    EXPECT_EQ(ReadFileBytes(Path), Join(expected));
    EXPECT_EQ(ReadFileBytes(Old), "");
    EXPECT_EQ(ReadFileBytes(Backup), original);
    EXPECT_EQ(LastStatus(), "Purged 0 recds");
}

TEST_F(PurgeTest, AllMarkedLeavesAnEmptyFileAndABlankRecord) {
    std::vector<UserRecord> before = FiveCallers();
    for (UserRecord& r : before) {
        SetWord(r.Flags, 1);
        SetWord(r.Privilege, uint16_t(Priveleged));
    }
    ASSERT_TRUE(WriteCallerFile(Path, before));
    OpenOn(Path, 5);
    RunPurge(&Form, Path);
    EXPECT_EQ(LastStatus(), "Purged 5 recds");
    EXPECT_EQ(ReadFileBytes(Path), "");
    std::vector<UserRecord> removed;
    for (const UserRecord& r : before) removed.push_back(Unmarked(r));
    EXPECT_EQ(ReadFileBytes(Old), Join(removed));
    EXPECT_EQ(ReadFileBytes(Backup), Join(before));
    // No removed caller is left in the buffer to be saved back.
    EXPECT_EQ(Form.Number, 1);
    EXPECT_EQ(Form.Record.Name[0], 0);
    for (const UserRecord& r : removed) EXPECT_FALSE(SameBytes(Form.Record, r)) << r.Name;
    EXPECT_TRUE(OpenFileIs(Form.File, Path));
}

TEST_F(PurgeTest, FileInAnotherDirectoryKeepsItsHelpersBesideIt) {
    // Through the command: "d" marks record 1, which the purge saves first
    // and then removes. Nothing appears in the current directory.
    std::string boards = Dir + "/boards", work = Dir + "/work";
    ASSERT_EQ(mkdir(boards.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
    std::string path = boards + "/main.bbs";
    std::vector<UserRecord> before = FiveCallers();
    ASSERT_TRUE(WriteCallerFile(path, before));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    ScriptKeys("d!y");
    int code = RunEditor(path, "", &Form);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(code, 0);

    EXPECT_EQ(Entries(work), std::set<std::string>{});
    EXPECT_EQ(Entries(boards), (std::set<std::string>{"main.bbs", "main.old", "main.bak", "main.jnl"}));
    EXPECT_EQ(ReadFileBytes(path), Join({Unmarked(before[2]), Unmarked(before[3]),
                                          Unmarked(before[4])}));
    std::vector<UserRecord> removed = ReadCallerFile(boards + "/main.old");
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_STREQ(removed[0].Name, "Ann One");
    EXPECT_EQ(Word(removed[0].Flags), 0u);
    EXPECT_TRUE(SameBytes(removed[1], Unmarked(before[1])));
    // The backup holds record 1 as saved, with its mark.
    std::vector<UserRecord> backup = ReadCallerFile(boards + "/main.bak");
    ASSERT_EQ(backup.size(), 5u);
    EXPECT_EQ(Word(backup[0].Flags), 1u);
    EXPECT_EQ(ReadFileBytes(boards + "/main.bak").substr(RecordSize), Join(before).substr(RecordSize));
    EXPECT_EQ(LastStatus(), "Purged 2 recds");
}

TEST_F(PurgeTest, HelperNames) {
    struct Case {
        const char* path;
        const char* temp;
        const char* old;
        const char* backup;
    } cases[] = {
        {"user.bbs", "user$$$$.$$$", "user.old", "user.bak"},
        {"boards/main.bbs", "boards/main$$$$.$$$", "boards/main.old", "boards/main.bak"},
        {"a.b/callers", "a.b/callers$$$$.$$$", "a.b/callers.old", "a.b/callers.bak"},
        {"dir/.hidden", "dir/.hidden$$$$.$$$", "dir/.hidden.old", "dir/.hidden.bak"},
        {"two.dots.bbs", "two.dots$$$$.$$$", "two.dots.old", "two.dots.bak"},
    };
    for (const Case& c : cases) {
        PurgeNames names = PurgeNamesFor(c.path);
        EXPECT_EQ(names.Temp, c.temp) << c.path;
        EXPECT_EQ(names.Old, c.old) << c.path;
        EXPECT_EQ(names.Backup, c.backup) << c.path;
    }
    PurgeNames names = PurgeNamesFor("boards/main.bbs");
    EXPECT_EQ(names.OldTemp, "boards/main$old.$$$");
    EXPECT_EQ(names.BackupTemp, "boards/main$bak.$$$");
}

TEST_F(PurgeTest, DirectoryInTheWayOfAHelperFile) {
    struct Case {
        const char* label;
        std::string blocked;
        const char* status;
    } cases[] = {
        {"temp file", Temp, "Cant create temp file!"},
        {"old-records file", Old, "cant create old user file"},
        {"backup", Backup, "Cant remove user.bak"},
        {"old-records temp file", Dir + "/user$old.$$$", "cant create old user file"},
        {"backup temp file", Dir + "/user$bak.$$$", "Cant make user.bak"},
    };
    for (const Case& c : cases) {
        RemoveTree(Dir);
        ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
        std::vector<UserRecord> records = FiveCallers();
        ASSERT_TRUE(WriteCallerFile(Path, records));
        std::string before = ReadFileBytes(Path);
        ASSERT_EQ(mkdir(c.blocked.c_str(), 0777), 0);
        ASSERT_TRUE(WriteBytes(c.blocked + "/inside", "x"));
        OpenOn(Path, 4);
        ResetConsole();
        RunPurge(&Form, Path);
        EXPECT_EQ(LastStatus(), c.status) << c.label;
        ExpectUntouched(before, 4, c.label);
        EXPECT_EQ(ReadFileBytes(c.blocked + "/inside"), "x") << c.label;
        FileClose(Form.File);
        Form.File = -1;
    }
}

TEST_F(PurgeTest, DiskFullLeavesTheUserFileAndRereadsTheRecord) {
    // Ten marked Extra callers: every one stays, so every copy has its
    // flags cleared; the file-size limit stops the copy halfway.
    std::vector<UserRecord> records;
    for (int i = 0; i < 10; ++i) {
        char name[20];
        std::snprintf(name, sizeof name, "Caller %d", i + 1);
        records.push_back(MakeCaller(name, "Troy, NY", "01 Dec 26  10:00:00", Extra, 0, 1));
    }
    ASSERT_TRUE(WriteCallerFile(Path, records));
    std::string before = ReadFileBytes(Path);
    OpenOn(Path, 3);

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 5 * RecordSize;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    RunPurge(&Form, Path);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(LastStatus(), "Disk Full");
    EXPECT_EQ(ReadFileBytes(Path), before);
    // Nothing of the failed purge is left beside the user file.
    EXPECT_EQ(Entries(Dir), std::set<std::string>{"user.bbs"});
    EXPECT_TRUE(OpenFileIs(Form.File, Path));
    ASSERT_GE(Form.Number, 1);
    ASSERT_LE(Form.Number, 10);
    // The buffer is the file's copy, mark and all, so saving it loses nothing.
    EXPECT_EQ(std::memcmp(&Form.Record, before.data() + (Form.Number - 1) * RecordSize,
                          RecordSize), 0);
    EXPECT_EQ(Word(Form.Record.Flags), 1u);
    EXPECT_FALSE(RecordChanged(Form));

    // Without the limit the next purge goes through over the leftovers.
    ResetConsole();
    RunPurge(&Form, Path);
    EXPECT_EQ(LastStatus(), "Purged 0 recds");
    std::vector<UserRecord> expected;
    for (const UserRecord& r : records) expected.push_back(Unmarked(r));
    EXPECT_EQ(ReadFileBytes(Path), Join(expected));
    EXPECT_EQ(ReadFileBytes(Backup), before);
    EXPECT_FALSE(Exists(Temp));
}

TEST_F(PurgeTest, LeftoversTellAPurgeStoppedBeforeItsSwapFromOneStoppedAfter) {
    // After the swap the file before the purge and the callers it removed
    // are only under the archive's temporary names: they must take their
    // names, not be cleared away. Before the swap they are stale copies.
    // The purge that finds them then fails (a file-size limit), so only
    // what it did with the leftovers shows.
    std::vector<UserRecord> five = FiveCallers();
    std::string before = Join(five);
    std::string purged = Join({Unmarked(five[0]), Unmarked(five[2]), Unmarked(five[3]),
                                Unmarked(five[4])});
    std::string removed = Join({Unmarked(five[1])});
    struct Case {
        const char* label;
        bool swapped;  // the stopped purge had put its new file in place
        std::string backup, old;  // user.bak and user.old afterwards
    } cases[] = {
        {"stopped after its swap", true, before, removed},
        {"stopped before its swap", false, "previous backup", "previous old"},
    };
    for (const Case& c : cases) {
        RemoveTree(Dir);
        ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
        ASSERT_TRUE(WriteBytes(Path, c.swapped ? purged : before));
        if (!c.swapped) WriteBytes(Temp, purged.substr(0, RecordSize));
        ASSERT_TRUE(WriteBytes(Dir + "/user$bak.$$$", c.swapped ? before : before.substr(0, 7)));
        ASSERT_TRUE(WriteBytes(Dir + "/user$old.$$$", removed));
        ASSERT_TRUE(WriteBytes(Backup, "previous backup"));
        ASSERT_TRUE(WriteBytes(Old, "previous old"));
        std::string user = ReadFileBytes(Path);
        OpenOn(Path, 1);
        ResetConsole();
        struct rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit limited = saved;
        limited.rlim_cur = RecordSize;
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        RunPurge(&Form, Path);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(LastStatus(), "Disk Full") << c.label;
        EXPECT_EQ(ReadFileBytes(Path), user) << c.label;
        EXPECT_EQ(ReadFileBytes(Backup), c.backup) << c.label;
        EXPECT_EQ(ReadFileBytes(Old), c.old) << c.label;
        EXPECT_EQ(Entries(Dir), (std::set<std::string>{"user.bbs", "user.old", "user.bak"}))
            << c.label;
        FileClose(Form.File);
        Form.File = -1;
    }
}

// How a case's user file is made: a plain file, or a name for another file.
enum class Made { Plain, SymbolicLink, HardLink };

struct NameCase {
    const char* label;
    const char* name;    // the file the editor opens
    Made made;
    const char* target;  // for a link: the file it names
};

// Makes the case's files in dir, filled with callers; the path to open.
std::string MakeNamedFile(const std::string& dir, const NameCase& c) {
    std::string path = dir + "/" + c.name;
    std::string real = c.made == Made::Plain ? path : dir + "/" + c.target;
    EXPECT_TRUE(WriteCallerFile(real, FiveCallers()));
    if (c.made == Made::SymbolicLink) {
        EXPECT_EQ(symlink(c.target, path.c_str()), 0) << c.label;
    } else if (c.made == Made::HardLink) {
        EXPECT_EQ(link(real.c_str(), path.c_str()), 0) << c.label;
    }
    return path;
}

TEST_F(PurgeTest, RefusesWhenAHelperWouldBeTheUserFile) {
    NameCase cases[] = {
        {"named as its backup", "user.bak", Made::Plain, nullptr},
        {"named as its old-records file", "user.old", Made::Plain, nullptr},
        {"named like a temp file", "user$$$$.$$$", Made::Plain, nullptr},
        {"named like an old-records temp file", "user$old.$$$", Made::Plain, nullptr},
        {"named like a backup temp file", "user$bak.$$$", Made::Plain, nullptr},
        {"hard link to its own old-records file", "board.bbs", Made::HardLink, "board.old"},
        {"symbolic link to its own old-records file", "board.bbs", Made::SymbolicLink, "board.old"},
        {"symbolic link to its own backup", "board.bbs", Made::SymbolicLink, "board.bak"},
    };
    for (const NameCase& c : cases) {
        RemoveTree(Dir);
        ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
        std::string path = MakeNamedFile(Dir, c);
        std::string before = ReadFileBytes(path);
        std::set<std::string> entries = Entries(Dir);
        OpenOn(path, 2);
        ResetConsole();
        RunPurge(&Form, path);
        EXPECT_EQ(LastStatus(), "Purge refused: file name clash") << c.label;
        EXPECT_EQ(ReadFileBytes(path), before) << c.label;
        EXPECT_EQ(Entries(Dir), entries) << c.label;
        EXPECT_EQ(Form.Number, 2) << c.label;
        EXPECT_STREQ(Form.Record.Name, "Bob Two") << c.label;
        FileClose(Form.File);
        Form.File = -1;
    }
}

TEST_F(PurgeTest, NamesThatOnlyLookLikeHelpers) {
    // None of these can lose the user file, so each is purged; purged is
    // the file the name leads to, with its helpers beside it.
    struct Case {
        NameCase file;
        const char* purged;                // the file that holds the new records
        std::set<std::string> entries;     // the directory afterwards
    } cases[] = {
        {{"backup name a second link, as a failed swap leaves it", "board.bak", Made::HardLink,
          "board.bbs"},
         "board.bbs",
         {"board.bbs", "board.old", "board.bak"}},
        // A purge stopped between the backup's link and its swap leaves a
        // temporary that is a second name of the user file: removed as a
        // name like any stale temporary, never a reason to refuse.
        {{"backup temporary a second link, as a crash before the swap leaves it", "board$bak.$$$",
          Made::HardLink, "board.bbs"},
         "board.bbs",
         {"board.bbs", "board.old", "board.bak"}},
        {{"new file's temporary a second link", "board$$$$.$$$", Made::HardLink, "board.bbs"},
         "board.bbs",
         {"board.bbs", "board.old", "board.bak"}},
        {{"symbolic link to the board's file", "link.bbs", Made::SymbolicLink, "board.bbs"},
         "board.bbs",
         {"link.bbs", "board.bbs", "board.old", "board.bak"}},
    };
    for (const Case& c : cases) {
        RemoveTree(Dir);
        ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
        std::string path = MakeNamedFile(Dir, c.file);
        // For the second link, the editor opens the board's own file.
        if (c.file.made == Made::HardLink) path = Dir + "/" + c.file.target;
        std::string before = ReadFileBytes(path);
        OpenOn(path, 2);
        ResetConsole();
        RunPurge(&Form, path);
        const char* label = c.file.label;
        EXPECT_EQ(LastStatus(), "Purged 1 recds") << label;
        std::string purged = Dir + "/" + c.purged;
        std::vector<UserRecord> five = FiveCallers();
        EXPECT_EQ(ReadFileBytes(purged), Join({Unmarked(five[0]), Unmarked(five[2]),
                                                Unmarked(five[3]), Unmarked(five[4])}))
            << label;
        std::string stem = std::string(c.purged).substr(0, std::string(c.purged).rfind('.'));
        EXPECT_EQ(ReadFileBytes(Dir + "/" + stem + ".bak"), before) << label;
        EXPECT_EQ(Entries(Dir), c.entries) << label;
        EXPECT_TRUE(OpenFileIs(Form.File, purged)) << label;
        FileClose(Form.File);
        Form.File = -1;
    }
    // The link still leads to the purged file.
    char target[64] = {};
    ASSERT_GT(readlink((Dir + "/link.bbs").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "board.bbs");
}

TEST_F(PurgeTest, RecordCountLimit) {
    // Sparse files of blank records: one over the limit is refused before
    // anything is made; exactly at the limit every record is copied.
    struct Case {
        const char* label;
        unsigned records;
        const char* status;
    } cases[] = {
        {"one record over", MaxRecordNumber + 1, "Purge refused: over 65535 recds"},
        {"at the limit", MaxRecordNumber, "Purged 0 recds"},
    };
    for (const Case& c : cases) {
        RemoveTree(Dir);
        ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
        ASSERT_TRUE(WriteBytes(Path, ""));
        ASSERT_EQ(truncate(Path.c_str(), off_t(c.records) * RecordSize), 0);
        OpenOn(Path, 1);
        ResetConsole();
        RunPurge(&Form, Path);
        EXPECT_EQ(LastStatus(), c.status) << c.label;
        struct stat st;
        ASSERT_EQ(stat(Path.c_str(), &st), 0);
        EXPECT_EQ(uint64_t(st.st_size), uint64_t(c.records) * RecordSize) << c.label;
        if (c.records > MaxRecordNumber) {
            EXPECT_EQ(Entries(Dir), std::set<std::string>{"user.bbs"}) << c.label;
        } else {
            EXPECT_FALSE(Exists(Temp)) << c.label;
            ASSERT_EQ(stat(Backup.c_str(), &st), 0);
            EXPECT_EQ(uint64_t(st.st_size), uint64_t(c.records) * RecordSize) << c.label;
        }
        FileClose(Form.File);
        Form.File = -1;
    }
}

}  // namespace

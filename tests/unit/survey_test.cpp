// The whole-file questions: the purge's count agrees with what the purge
// then removes, on every flag and privilege that matters and across read
// blocks; and the search for a second caller of a name folds only ASCII
// letters, skips the record asked from and reads whole names only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/files.h"
#include "tests/harness/scratch_dir.h"
#include "tools/callerfile.h"
#include "userfile/purge.h"
#include "userfile/record.h"
#include "tests/support/testfiles.h"
#include "userfile/survey.h"

namespace {


TEST(Survey, PurgeCountIsWhatThePurgeRemoves) {
    const int levels[] = {Twit, Disgrace, Normal, Priveleged, Extra, Sysop, 5, 7, -1, -32768};
    const unsigned flags[] = {0, DeletedFlag, 0xFFFF, 0xFFFE, 0x0100};
    std::vector<UserRecord> records;
    // Enough for several read blocks, so a count that stopped at a block's
    // end would show.
    for (int round = 0; round < 6; ++round)
        for (int level : levels)
            for (unsigned f : flags) records.push_back(MakeCaller("Some One", "Waco Tx", "", level, 0, f));
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::string path = scratch.Path("user.bbs");
    ASSERT_TRUE(WriteCallerFile(path, records));
    // Marked and below Extra: Twit, Disgrace, Normal, Priveleged, 5, -1 and
    // -32768, each with the two flag words that hold bit 0, in six rounds.
    const unsigned expected = 6 * 7 * 2;

    int file = FileOpen(path.c_str(), OpenReadWrite);
    ASSERT_GE(file, 0);
    EXPECT_EQ(CountPurgeable(file), expected);
    PurgeResult result = PurgeUserFile(file, path);
    ASSERT_EQ(result.Outcome, PurgeDone);
    EXPECT_EQ(result.Removed, expected);
    EXPECT_EQ(CountPurgeable(result.File), 0u);  // the purge clears every mark
    FileClose(result.File);
}

TEST(Survey, EmptyOrRaggedFileHasNothingToPurge) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::string path = scratch.Path("user.bbs");
    ASSERT_TRUE(WriteCallerFile(path, {}));
    int file = FileOpen(path.c_str(), OpenReadWrite);
    ASSERT_GE(file, 0);
    EXPECT_EQ(CountPurgeable(file), 0u);
    // A marked record cut short is no record: the purge would not see it.
    UserRecord marked = MakeCaller("Cut Short", "Waco Tx", "", Normal, 0, DeletedFlag);
    ASSERT_EQ(FileWriteAt(file, &marked, RecordSize - 1, 0), RecordSize - 1);
    EXPECT_EQ(CountPurgeable(file), 0u);
    FileClose(file);
}

TEST(Survey, FirstWithName) {
    std::vector<UserRecord> records = {
        MakeCaller("Ann Able", "", ""),       MakeCaller("Jos\x82 Cruz", "", ""),
        MakeCaller("ANN ABLE", "", ""),       MakeCaller("", "", ""),
        MakeCaller("Ann Abler", "", ""),      MakeCaller("J\x94rg Lee", "", ""),
    };
    UserRecord full = MakeCaller("", "", "");
    for (size_t i = 0; i < sizeof full.Name; ++i) full.Name[i] = 'X';  // no terminator
    records.push_back(full);
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::string path = scratch.Path("user.bbs");
    ASSERT_TRUE(WriteCallerFile(path, records));
    int file = FileOpen(path.c_str(), OpenReadWrite);
    ASSERT_GE(file, 0);

    struct Case {
        const char* label;
        std::string name;
        uint16_t except;
        uint16_t found;
    } cases[] = {
        {"same text", "Ann Able", 0, 1},
        {"case ignored", "aNN aBLE", 0, 1},
        {"the record asked from is skipped", "Ann Able", 1, 3},
        {"a longer name is another name", "Ann Abl", 0, 0},
        {"a shorter stored name is another name", "Ann Ablers", 0, 0},
        {"code page letters compare as they are", "Jos\x82 Cruz", 0, 2},
        {"their case is not folded", "JOS\x90 CRUZ", 0, 0},
        {"nor bit 7 dropped", "J\x14rg Lee", 0, 0},
        {"empty names are never the same", "", 0, 0},
        {"a name filling the field", std::string(35, 'X'), 0, 0},
        {"nobody", "Zed Zulu", 0, 0},
    };
    for (const Case& c : cases) {
        UserRecord asked = MakeCaller("", "", "");
        SET_TEXT(asked, Name, c.name.c_str());
        EXPECT_EQ(FirstWithName(file, asked.Name, sizeof asked.Name, c.except), c.found) << c.label;
    }
    // All 36 bytes without a zero match only the same 36 bytes.
    EXPECT_EQ(FirstWithName(file, full.Name, sizeof full.Name, 0), 7u);
    EXPECT_EQ(FirstWithName(file, full.Name, sizeof full.Name, 7), 0u);
    FileClose(file);
}

}  // namespace

// sweep: the dry run with --all says record for record what the editor's O
// does to a copy of the same file (the real editor, under a
// pseudo-terminal), and --apply leaves the file exactly as the editor's O
// leaves its copy; without --all the dry run lists only the records whose
// flags would change, and --apply counts both what it marked and unmarked.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/e2e/editor_session.h"
#include "tests/e2e/users/users_run.h"

namespace {

struct DryRunLine {
    unsigned Record;
    std::string Action;
};

std::vector<DryRunLine> ReadDryRun(const std::string& out) {
    std::vector<DryRunLine> lines;
    std::istringstream text(out);
    std::string line;
    std::getline(text, line);  // the header
    while (std::getline(text, line)) {
        std::istringstream words(line);
        DryRunLine entry;
        if (!(words >> entry.Record >> entry.Action)) continue;
        if (entry.Action == "mark" || entry.Action == "marked" || entry.Action == "unmark" || entry.Action == "spare")
            lines.push_back(entry);
    }
    return lines;
}

// The editor's O over every record: from a new record past the end
// (which it leaves unsaved), so no record is the one on the form.
void EditorMarksOld(const std::string& dir, const std::string& days) {
    PtySession s;
    ASSERT_TRUE(StartOn(&s, dir));
    Keys(&s, "e", StatusRow("Enter New"), 1);
    Keys(&s, "o", "Delete Users how many days old: ", 0);
    Keys(&s, days + "\r", "Command: ", 0);
    EXPECT_NE(ScreenRow(s.screen, 1).find("Marked"), std::string::npos) << ScreenText(s.screen);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
}

TEST(Sweep, DryRunAgreesWithTheEditorRecordForRecord) {
    Scratch editor, sweep;
    std::string path = editor.Path("user.bbs");
    ASSERT_EQ(system((std::string(GENCALLERS_BINARY) + " bench 2000 " + path).c_str()), 0);
    // Callers the bench file may lack: marked but recent, flag bits other
    // than the mark, no date, a sysop and a caller with credit, both old.
    std::vector<UserRecord> records = ReadCallerFile(path);
    records[0] = MakeCaller("Recent Marked", "", StampDaysAgo(2).c_str(), Normal, 0, DeletedFlag | 0x0400);
    records[1] = MakeCaller("No Date", "", "", Normal, 0, 0x0002);
    records[2] = MakeCaller("Old Sysop", "", "01 Jan 90  10:00:00", Sysop, 0, DeletedFlag);
    records[3] = MakeCaller("Old Credit", "", "01 Jan 90  10:00:00", Normal, 100);
    records[4] = MakeCaller("Old Caller", "", "01 Jan 90  10:00:00", Normal, 0, 0x0800);
    std::string before = Join(records);
    WriteBytes(path, before);
    WriteBytes(sweep.Path("user.bbs"), before);

    UsersRun dry = RunUsers({"sweep", "--older-than", "90", "--all"}, sweep.dir);
    ASSERT_EQ(dry.Code, 0) << dry.Err;
    EXPECT_EQ(ReadFileBytes(sweep.Path("user.bbs")), before) << "a dry run writes nothing";
    std::vector<DryRunLine> lines = ReadDryRun(dry.Out);
    ASSERT_EQ(lines.size(), records.size());

    EditorMarksOld(editor.dir, "90");
    std::vector<UserRecord> after = ReadCallerFile(path);
    ASSERT_EQ(after.size(), records.size());
    unsigned marks = 0, unmarks = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1) + " " + lines[i].Action);
        ASSERT_EQ(lines[i].Record, i + 1);
        uint16_t was = Word(records[i].Flags), now = Word(after[i].Flags);
        const std::string& action = lines[i].Action;
        if (action == "mark" || action == "marked") { EXPECT_EQ(now, was | DeletedFlag); }
        if (action == "marked") { EXPECT_EQ(was & DeletedFlag, DeletedFlag); }
        if (action == "unmark") { EXPECT_EQ(now, 0); }
        if (action == "unmark") { EXPECT_NE(was, 0); }
        if (action == "spare") { EXPECT_EQ(now, was); }
        marks += action == "mark";
        unmarks += action == "unmark";
    }
    EXPECT_GT(marks, 0u);
    EXPECT_GT(unmarks, 0u);
    EXPECT_EQ(lines[0].Action, "unmark");
    EXPECT_EQ(lines[2].Action, "unmark");
    EXPECT_NE(dry.Out.find("    3  unmark  sysop"), std::string::npos);
    EXPECT_NE(dry.Out.find("    4  spare   credit"), std::string::npos);
    EXPECT_NE(dry.Out.find("    2  unmark  no date"), std::string::npos);

    // Without --all, the same verdicts for the records that would change.
    UsersRun changes = RunUsers({"sweep", "--older-than", "90"}, sweep.dir);
    ASSERT_EQ(changes.Code, 0) << changes.Err;
    std::vector<DryRunLine> changing;
    for (const DryRunLine& line : lines)
        if (line.Action == "mark" || line.Action == "unmark") changing.push_back(line);
    std::vector<DryRunLine> listed = ReadDryRun(changes.Out);
    ASSERT_EQ(listed.size(), changing.size()) << changes.Out.substr(0, 2000);
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].Record, changing[i].Record);
        EXPECT_EQ(listed[i].Action, changing[i].Action);
    }
    std::string summary = std::to_string(marks + unmarks) + " records would change (" + std::to_string(marks) +
                          " to be marked, " + std::to_string(unmarks) + " to be unmarked)";
    EXPECT_NE(changes.Out.find(summary), std::string::npos) << summary;

    unsigned alreadyMarked = 0;
    for (const DryRunLine& line : lines) alreadyMarked += line.Action == "marked";
    UsersRun apply = RunUsers({"sweep", "--older-than", "90", "--apply"}, sweep.dir);
    EXPECT_EQ(apply.Code, 0) << apply.Err;
    // Marked counts every old caller it marked, as the editor's O does;
    // unmarked every caller whose flags it cleared.
    EXPECT_EQ(apply.Out, "marked " + std::to_string(marks + alreadyMarked) + " as deleted, unmarked " +
                             std::to_string(unmarks) + "\n");
    EXPECT_TRUE(ReadFileBytes(sweep.Path("user.bbs")) == ReadFileBytes(path))
        << "--apply and the editor's O leave the same bytes";
}

}  // namespace

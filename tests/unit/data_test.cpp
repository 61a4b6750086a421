// Checks on the bundled help file data/sysop.hlp: every key of the command
// table has a topic, every topic fits the help window (13 lines of at most 71
// characters), backslashes start only marker lines, and the file is plain
// 7-bit text with LF line ends.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/commandtable.h"
#include "tests/support/testfiles.h"

namespace {

const char* const HelpPath = SYSOP_SOURCE_DIR "/data/sysop.hlp";
const size_t MaxTopicLines = 13;
const size_t MaxLineLength = 71;

std::string ReadWholeFile(const char* path) {
    std::string bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
    std::fclose(f);
    return bytes;
}

bool IsMarker(const std::string& line) { return line.size() >= 2 && line[0] == '\\'; }

// Topic key as looked up: letters upper case.
char TopicKey(const std::string& marker) { return char(std::toupper((unsigned char)marker[1])); }

struct HelpFile {
    std::string Bytes;
    std::vector<std::string> Lines;
    std::map<char, std::vector<std::string>> Topics;  // key to its text lines
    std::vector<char> MarkerOrder;                    // keys as they appear
};

HelpFile LoadHelp() {
    HelpFile help;
    help.Bytes = ReadWholeFile(HelpPath);
    help.Lines = SplitLines(help.Bytes);
    std::vector<std::string>* topic = nullptr;
    for (const std::string& line : help.Lines) {
        if (IsMarker(line)) {
            char key = TopicKey(line);
            help.MarkerOrder.push_back(key);
            topic = &help.Topics[key];
            continue;
        }
        if (topic) topic->push_back(line);
    }
    return help;
}

TEST(HelpFile, Exists) {
    HelpFile help = LoadHelp();
    ASSERT_FALSE(help.Bytes.empty()) << HelpPath << " is missing or empty";
}

// Every printable key of the command table has its own topic, and every
// command the topic the table names for it; a control key (Tab, and Enter
// and Esc, which leave the help prompt) has no marker of its own in a
// plain text file and is told of by its command's topic.
TEST(HelpFile, EveryCommandKeyHasATopic) {
    HelpFile help = LoadHelp();
    for (size_t i = 0; i < EditorCommandCount; ++i) {
        const EditorCommand& command = EditorCommands[i];
        for (int key : command.Keys) {
            if (key < 32 || key > 255) continue;
            char topic = char(std::toupper(key));
            EXPECT_EQ(help.Topics.count(topic), 1u) << "no topic for key '" << topic << "'";
        }
        EXPECT_EQ(help.Topics.count(command.HelpTopic), 1u)
            << "no topic '" << command.HelpTopic << "' for command " << i;
    }
}

TEST(HelpFile, EveryTopicHasText) {
    HelpFile help = LoadHelp();
    for (const auto& topic : help.Topics) {
        bool text = false;
        for (const std::string& line : topic.second)
            if (line.find_first_not_of(' ') != std::string::npos) text = true;
        EXPECT_TRUE(text) << "topic '" << topic.first << "' is empty";
    }
}

TEST(HelpFile, NoKeyHasTwoTopics) {
    HelpFile help = LoadHelp();
    std::map<char, int> seen;
    for (char key : help.MarkerOrder) ++seen[key];
    for (const auto& entry : seen)
        EXPECT_EQ(entry.second, 1) << "key '" << entry.first << "' has several markers";
}

TEST(HelpFile, TopicsFitTheWindow) {
    HelpFile help = LoadHelp();
    for (const auto& topic : help.Topics) {
        EXPECT_LE(topic.second.size(), MaxTopicLines) << "topic '" << topic.first << "'";
        for (const std::string& line : topic.second)
            EXPECT_LE(line.size(), MaxLineLength) << "topic '" << topic.first << "' line: " << line;
    }
}

TEST(HelpFile, GeneralTopicNamesTheTerminalKeys) {
    HelpFile help = LoadHelp();
    std::string general;
    for (const std::string& line : help.Topics['?']) general += line + "\n";
    for (const char* key : {"Up arrow", "Down arrow", "Home", "End", "PgUp", "PgDn", "Ctrl-L",
                            "Ctrl-Z", "F1 ", "F10 "})
        EXPECT_NE(general.find(key), std::string::npos) << key << " is not named:\n" << general;
}

TEST(HelpFile, BackslashStartsOnlyMarkersWithAKey) {
    HelpFile help = LoadHelp();
    for (const std::string& line : help.Lines) {
        if (line.empty() || line[0] != '\\') continue;
        ASSERT_GE(line.size(), 2u) << "a lone backslash line";
        EXPECT_TRUE(std::isgraph((unsigned char)line[1])) << "marker without a key: " << line;
    }
}

TEST(HelpFile, PlainSevenBitTextWithLineFeeds) {
    HelpFile help = LoadHelp();
    ASSERT_FALSE(help.Bytes.empty());
    EXPECT_EQ(help.Bytes.back(), '\n') << "the last line has no line feed";
    for (size_t i = 0; i < help.Bytes.size(); ++i) {
        unsigned char c = (unsigned char)help.Bytes[i];
        EXPECT_LT(c, 0x80u) << "byte " << i << " is not 7-bit";
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F))
            << "byte " << i << " is a control character " << unsigned(c);
    }
}

}  // namespace

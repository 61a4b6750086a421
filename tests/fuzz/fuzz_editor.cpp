// Fuzz target: the editor's command loop on a caller file, a help file and
// keys all taken from the input, through the scripted console. Every run
// must end (the keys run out, the input ends, the editor ends) without a
// sanitizer report, and no control byte from the files may reach the screen.
// Each input runs twice: on a terminal that takes bytes as they are, and on
// a UTF-8 one, where no stray byte from 0x80 to 0x9F may reach it either.
//
// Input layout:
//   byte 0   whole records in the caller file, modulo 7
//   byte 1   stray bytes after them, modulo 180
//   byte 2-3 help file length, low byte first, modulo 4097
//   byte 4   bits 0-3: the help bytes are written that many times more
//            (16 copies of a long help text pass the 32768-byte buffer);
//            bit 4: no help file; bits 5-7: the clock's step per reading
//   then the caller file's bytes, the help file's bytes, and the keys. Input
//   that runs short is padded with zeros. A key byte 0xFF starts a new burst
//   of typing: keys after it reach the editor only once it waits for a key.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/support/board.h"
#include "tests/support/controlbytes.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tests/harness/scratch_dir.h"
#include "userfile/record.h"

namespace {

BoardOnDisk Disk;  // user.bbs, and the help file beside it

// Every run starts from an empty folder: whatever the last input made
// there (the purge's files and temporaries, a file by any other name) must
// not shape the next one, or a fault would not reproduce from its input.
void RemoveFiles() {
    if (!RemoveTree(Disk.Dir) || mkdir(Disk.Dir.c_str(), 0700) != 0) abort();
}

void RemoveDir() { RemoveBoard(&Disk); }

void WriteFile(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) abort();
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) abort();
    close(fd);
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    std::string Take(size_t n) {
        std::string out(n, '\0');
        for (size_t i = 0; i < n && at < size; ++i) out[i] = char(data[at++]);
        return out;
    }
    int Byte() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (Disk.Dir.empty()) {
        if (!WriteBoard(&Disk, {})) abort();
        atexit(RemoveDir);
    }
    RemoveFiles();

    Reader in{data, size, 0};
    unsigned records = unsigned(in.Byte()) % 7;
    unsigned stray = unsigned(in.Byte()) % 180;
    unsigned helpLength = unsigned(in.Byte());
    helpLength = (helpLength | unsigned(in.Byte()) << 8) % 4097;
    unsigned options = unsigned(in.Byte());
    std::string user = in.Take(records * RecordSize + stray);
    std::string helpPiece = in.Take(helpLength);
    std::string help;
    for (unsigned i = 0; i <= (options & 15); ++i) help += helpPiece;
    bool noHelp = options & 16;
    static const uint64_t steps[8] = {0, 0, 1, 5, 20, 33, 34, 1000};
    uint64_t step = steps[options >> 5];

    std::string userPath = Disk.Path, helpPath = Disk.Dir + "/sysop.hlp";
    std::string keys;
    std::vector<std::string> bursts(1);
    while (in.at < in.size) {
        int c = in.Byte();
        if (c == 0xFF) {
            bursts.emplace_back();
            continue;
        }
        bursts.back() += char(c);
        keys += char(c);
    }

    for (bool utf8 : {false, true}) {
        RemoveFiles();
        if (!WriteBoard(&Disk, {}, user)) abort();
        if (!noHelp) WriteFile(helpPath, help);
        ResetConsole();
        SetUtf8Locale(utf8);
        SetElapsedMillis(0, step);
        for (const std::string& burst : bursts) ScriptKeys(burst);

        FormState form;
        RunEditor(userPath, noHelp ? "" : helpPath, &form);
        // The real process would end here; this one runs again, so give
        // back what the editor left open.
        CloseHelpFile();
        if (form.File >= 0) FileClose(form.File);

        std::string control = StrayControlByte(ConsoleOutput(), keys, utf8);
        if (!control.empty()) {
            fprintf(stderr, "a control byte from a file reached the screen%s: %s\n",
                    utf8 ? " (UTF-8)" : "", control.c_str());
            abort();
        }
    }
    return 0;
}

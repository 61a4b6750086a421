// Scratch directories made with mkdtemp and removed depth-first with nftw,
// never following symbolic links out of the tree.
#include "tests/harness/scratch_dir.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>

std::string MakeScratchDir() {
    char pattern[] = "/tmp/sysop_test_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return std::string();
    return pattern;
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path) == 0 ? 0 : -1;
}

bool RemoveTree(const std::string& path) {
    const std::string root = "/tmp/";
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    if (path.find("/..") != std::string::npos) return false;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return false;
    return nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// Throwaway directories for tests that need files on disk: each test gets a
// fresh directory under /tmp and deletes it with everything inside afterwards.
#pragma once

#include <string>

// A new, empty directory under /tmp; empty string if it could not be made.
std::string MakeScratchDir();

// Deletes the directory and all it holds. Only paths under /tmp/ are touched,
// so a bad argument cannot wipe anything else. True when nothing is left.
bool RemoveTree(const std::string& path);

// The login name and the environment.
#include "system/account.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

std::string LoginName() {
    uid_t uid = getuid();
    // Only root can have been made so by sudo: any other account could set
    // SUDO_USER itself and sign its changes with another's name.
    const char* sudoUser = std::getenv("SUDO_USER");
    if (uid == 0 && sudoUser && *sudoUser) return sudoUser;
    std::vector<char> buffer(16384);
    struct passwd entry, *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

bool EnvironmentValue(const char* name, std::string* value) {
    const char* text = std::getenv(name);
    if (!text) return false;
    *value = text;
    return true;
}

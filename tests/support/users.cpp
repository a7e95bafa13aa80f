#include "support/users.h"

#include <fstream>
#include <string>

#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ZARN::Testing {
namespace {

bool WriteText(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.close();
    return !file.fail();
}

}  // namespace

bool BecomeUser(uint32_t id) {
    return setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 && setresuid(id, id, id) == 0;
}

bool EnterUserNamespaceOfItsOwn(std::optional<uint32_t> inside) {
    const std::string user = std::to_string(geteuid());
    const std::string group = std::to_string(getegid());
    // A process that has become another user may not write its own maps until it is dumpable again.
    if (prctl(PR_SET_DUMPABLE, 1) != 0 || unshare(CLONE_NEWUSER) != 0) return false;
    if (!inside) return true;
    // A process may map its own ids alone, and its group only once it may no longer drop groups.
    const std::string id = std::to_string(*inside);
    return WriteText("/proc/self/setgroups", "deny") &&
           WriteText("/proc/self/uid_map", id + " " + user + " 1") &&
           WriteText("/proc/self/gid_map", id + " " + group + " 1");
}

uint32_t OverflowUserId() {
    uint32_t id = 0;
    if (std::ifstream("/proc/sys/kernel/overflowuid") >> id) return id;
    return 65534;  // the kernel's own default
}

}  // namespace ZARN::Testing

/*
 * Compares a device's owner group with the user's groups from two sources: those the running
 * process carries and those the group database lists. The two can differ, since a process keeps
 * the groups it got at login, and callers use that difference to tell a stale login from a missing
 * membership.
 */
#include "linux/tool/GroupAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace varnok::tool {

GroupAccess CheckGroupAccess(gid_t deviceGroup, mode_t mode) {
    GroupAccess a;
    if (const group* g = getgrgid(deviceGroup)) {
        a.groupName = g->gr_name;
    } else {
        a.groupName = std::to_string(deviceGroup);
    }
    a.groupMayUse = (mode & S_IRGRP) != 0 && (mode & S_IWGRP) != 0;

    // A size of 0 asks only for the number of groups, which then sizes the vector.
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> mine(static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0 && getgroups(n, mine.data()) == n) {
        for (const gid_t g : mine) a.inProcessGroups = a.inProcessGroups || g == deviceGroup;
    }
    // getgroups need not include the effective group, so it is compared separately.
    a.inProcessGroups = a.inProcessGroups || getegid() == deviceGroup;

    if (const passwd* pw = getpwuid(getuid())) {
        a.userName = pw->pw_name;
        int count = 64;
        std::vector<gid_t> listed(static_cast<std::size_t>(count));
        // When 64 places are too few, getgrouplist returns -1 and sets count to the number needed,
        // so the second call has room; with fewer groups, count shrinks the vector below.
        if (getgrouplist(pw->pw_name, pw->pw_gid, listed.data(), &count) < 0) {
            listed.resize(static_cast<std::size_t>(count));
            getgrouplist(pw->pw_name, pw->pw_gid, listed.data(), &count);
        }
        listed.resize(static_cast<std::size_t>(count));
        for (const gid_t g : listed) a.inGroupDatabase = a.inGroupDatabase || g == deviceGroup;
    }
    return a;
}

}  // namespace varnok::tool

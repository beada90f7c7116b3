#pragma once
#include <sys/types.h>

#include <string>

namespace varnok::tool {

// Why the user may not open a device, by its owner group and the user's
// groups.
struct GroupAccess {
    std::string groupName;         // the device's group ("dialout")
    bool groupMayUse = false;      // the group has read and write access
    bool inGroupDatabase = false;  // the group database lists the user in it
    bool inProcessGroups = false;  // this login has the group
    std::string userName;
};

GroupAccess CheckGroupAccess(gid_t deviceGroup, mode_t mode);

}  // namespace varnok::tool

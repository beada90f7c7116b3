#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace varnok::tool {

struct ProcessRef {
    int pid = 0;
    std::string name;  // the command name /proc shows
};

// The processes whose command name is name ("brltty", "ModemManager").
std::vector<ProcessRef> ProcessesNamed(const std::string& name);

}  // namespace varnok::tool

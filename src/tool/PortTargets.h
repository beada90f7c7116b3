#pragma once
// The ports a command was given with --port, as the system names them.
#include <optional>
#include <string>
#include <vector>

#include "tool/ToolMain.h"

namespace varnok::tool {

// Every --port of o, each once: the window's numbers in their order, then
// the ports given by name in the order given, numbered from 17 on ("all":
// every serial port present but the console). Empty when none was given;
// nullopt with the reason in error when one is no port of this system.
std::optional<std::vector<PortTarget>> TargetsOf(const Options& o, Environment& env,
                                                 std::string& error);

}  // namespace varnok::tool

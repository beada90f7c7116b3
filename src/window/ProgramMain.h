#pragma once
#include "device/PortOps.h"

namespace varnok {

// Creates the application and the main window on the given port operations
// and runs until the window is closed; returns the exit code.
int RunLoaderWindow(int argc, char* argv[], PortOps& port);

}  // namespace varnok

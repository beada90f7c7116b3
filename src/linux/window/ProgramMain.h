#pragma once
#include "device/PortOps.h"

namespace varnok::qt {

// Names the running application after its program file and gives its
// windows the program icon. Call once the application exists.
void SetUpApplication();

// Creates the application and the main window on the given port operations
// and runs until the window is closed; returns the exit code.
int RunLoaderWindow(int argc, char* argv[], PortOps& port);

}  // namespace varnok::qt

/*
 * Gives drills the log file's whole text, read afresh on each call.
 */
#include "DrillFixture.h"

#include <fstream>
#include <sstream>

namespace varnok::test {

std::string DrillFixture::Log() const {
    std::ifstream in(logPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace varnok::test

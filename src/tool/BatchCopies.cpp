/*
 * Holds a temporary folder for copies of files: Copy writes into the path Make stored, so Make
 * must succeed first, and the destructor removes that folder.
 */
#include "tool/BatchCopies.h"

#include "tool/Format.h"

namespace varnok::tool {

CopyFolder::~CopyFolder() {
    if (!path_.empty()) folders_.RemoveFolder(path_);
}

bool CopyFolder::Make(std::string& error) {
    path_ = folders_.MakePrivateFolder("varnok-batch", error);
    return !path_.empty();
}

std::string CopyFolder::Copy(int portNo, const std::vector<std::uint8_t>& bytes) const {
    return folders_.WriteNewFile(path_, Format("port-%d.bin", portNo), bytes);
}

}  // namespace varnok::tool

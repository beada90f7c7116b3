#include "tool/BatchCopies.h"

#include "tool/Folders.h"
#include "tool/Format.h"

namespace varnok::tool {

CopyFolder::~CopyFolder() {
    if (!path_.empty()) RemoveFolder(path_);
}

bool CopyFolder::Make(std::string& error) {
    path_ = MakePrivateFolder("varnok-batch", error);
    return !path_.empty();
}

std::string CopyFolder::Copy(int portNo, const std::vector<std::uint8_t>& bytes) const {
    return WriteNewFile(path_, Format("port-%d.bin", portNo), bytes);
}

}  // namespace varnok::tool

#pragma once
#include "tool/Folders.h"

namespace varnok::tool {

// The folders batch reads and the private copies it loads, on this
// system's own calls (Folders.cpp).
class SystemFolders final : public Folders {
public:
    std::optional<std::vector<FolderEntry>> RegularFilesIn(const std::string& folder,
                                                           std::string& error) override;
    std::string MakePrivateFolder(const std::string& prefix, std::string& error) override;
    std::string WriteNewFile(const std::string& folder, const std::string& name,
                             const std::vector<std::uint8_t>& bytes) override;
    void RemoveFolder(const std::string& folder) override;
};

}  // namespace varnok::tool

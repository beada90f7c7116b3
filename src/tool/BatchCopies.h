#pragma once
// A private folder for the copies of the files batch loads: a load opens
// its file for writing, and the files of the bench's folder are never
// changed.
#include <cstdint>
#include <string>
#include <vector>

#include "tool/Folders.h"

namespace varnok::tool {

class CopyFolder {
public:
    explicit CopyFolder(Folders& folders) : folders_(folders) {}
    CopyFolder(const CopyFolder&) = delete;
    CopyFolder& operator=(const CopyFolder&) = delete;
    ~CopyFolder();
    // Makes the folder; only this user reads or changes the copies.
    bool Make(std::string& error);
    // Writes a copy for port portNo; its path as the file layer takes it,
    // empty when it cannot be written.
    std::string Copy(int portNo, const std::vector<std::uint8_t>& bytes) const;

private:
    Folders& folders_;
    std::string path_;
};

}  // namespace varnok::tool

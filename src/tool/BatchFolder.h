#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tool/BatchMatch.h"

namespace varnok::tool {

// Reads every file of folder (not of its subfolders) once, in the order of
// their names: the whole of each whose size is a load file's, the size alone
// of the others, each judged (JudgeFolderFile). Nothing is ever written.
// nullopt when folder cannot be listed; error then says why.
std::optional<std::vector<FolderFile>> ReadFolder(const std::string& folder, std::string& error);

// Reads a whole file again (to see that it is as it was); nullopt when it
// cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

}  // namespace varnok::tool

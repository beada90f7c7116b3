#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tool/BatchMatch.h"
#include "tool/Folders.h"

namespace varnok::tool {

// Reads every file of folder (not of its subfolders) once, in the order of
// their names: the whole of each whose size is a load file's, the size alone
// of the others, each judged (JudgeFolderFile). Nothing is ever written.
// nullopt when folder cannot be listed; error then says why.
std::optional<std::vector<FolderFile>> ReadFolder(Folders& folders, const std::string& folder,
                                                  std::string& error);

// Why a refused file is never sent, in words; empty for a sound one.
std::string RefusalWords(const FolderFile& file);
// The refusal as a word for scripts ("wrong_size", ...; "sound" for none).
const char* RefusalKey(FolderFileRefusal refusal);
// "table" or "parameters" by the file's size; null for neither.
const char* FolderFileKind(const FolderFile& file);

// Reads a whole file again (to see that it is as it was); nullopt when it
// cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

}  // namespace varnok::tool

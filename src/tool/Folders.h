#pragma once
// What batch needs of the system's folders, made by each system's companion
// (SystemFolders in src/linux/tool and src/win32/tool) on its
// own calls and handed over in the Environment:
// the compiler's file-system library would add about a megabyte to the
// Windows edition's console program, which stands alone at under one.
// Names and paths are as the file layer takes them (UTF-8 on Windows, the
// bytes themselves on Linux).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnok::tool {

struct FolderEntry {
    std::string name;  // the file's name in its folder
    std::string path;  // the folder's path and the name
};

// The folder calls, as the system makes them.
class Folders {
public:
    virtual ~Folders() = default;
    // The regular files directly in folder (a link counts as what it leads
    // to): not its subfolders, devices or pipes. nullopt, with the system's
    // words in error, when the folder cannot be read.
    virtual std::optional<std::vector<FolderEntry>> RegularFilesIn(const std::string& folder,
                                                                   std::string& error) = 0;
    // A new folder in the system's folder for temporary files that only
    // this user may enter; its path, or empty with the system's words in
    // error.
    virtual std::string MakePrivateFolder(const std::string& prefix, std::string& error) = 0;
    // Writes bytes to a new file name in folder (never through an existing
    // file or link); its path, or empty when it could not be written whole.
    virtual std::string WriteNewFile(const std::string& folder, const std::string& name,
                                     const std::vector<std::uint8_t>& bytes) = 0;
    // Removes folder and the files in it (it holds no subfolders).
    virtual void RemoveFolder(const std::string& folder) = 0;
};

}  // namespace varnok::tool

#include "tool/BatchFolder.h"

#include <algorithm>

#include "loading/FileError.h"
#include "loading/FileVar.h"
#include "loading/ParamFile.h"
#include "loading/TableFile.h"
#include "tool/Folders.h"

namespace varnok::tool {

namespace {

void ReadFolderFile(FolderFile& f) {
    try {
        FileVar file;
        file.OpenForReading(f.path);
        f.size = file.Size();
        if (f.size == kTableFileSize || f.size == kParamFileSize) {
            f.bytes.resize(static_cast<std::size_t>(f.size));
            file.Read(f.bytes.data(), f.bytes.size());
        }
        file.Close();
    } catch (const FileError& e) {
        f.refusal = FolderFileRefusal::Unreadable;
        f.readError = FileErrorText(e);
        f.bytes.clear();
    }
}

}  // namespace

std::optional<std::vector<FolderFile>> ReadFolder(const std::string& folder, std::string& error) {
    const std::optional<std::vector<FolderEntry>> entries = RegularFilesIn(folder, error);
    if (!entries) return std::nullopt;
    std::vector<FolderFile> files;
    for (const FolderEntry& entry : *entries) {
        FolderFile f;
        f.name = entry.name;
        f.path = entry.path;
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    for (FolderFile& f : files) {
        ReadFolderFile(f);
        JudgeFolderFile(f);
    }
    return files;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
    try {
        FileVar file;
        file.OpenForReading(path);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
        file.Read(bytes.data(), bytes.size());
        file.Close();
        return bytes;
    } catch (const FileError&) {
        return std::nullopt;
    }
}

}  // namespace varnok::tool

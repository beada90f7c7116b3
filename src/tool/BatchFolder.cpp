#include "tool/BatchFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "loading/FileError.h"
#include "loading/FileVar.h"
#include "loading/ParamFile.h"
#include "loading/TableFile.h"

namespace varnok::tool {

namespace {

namespace fs = std::filesystem;

// A path's text as the file layer takes it (UTF-8 on Windows, the bytes
// themselves on Linux).
std::string PathText(const fs::path& p) {
    const std::u8string text = p.u8string();
    return {text.begin(), text.end()};
}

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
    const fs::path root(std::u8string(folder.begin(), folder.end()));
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    std::vector<FolderFile> files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;  // subfolders and devices are not read
        FolderFile f;
        f.name = PathText(it->path().filename());
        f.path = PathText(it->path());
        files.push_back(std::move(f));
    }
    if (ec) {
        error = ec.message();
        return std::nullopt;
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

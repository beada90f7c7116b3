/*
 * Loads a folder's files into memory and puts words to what was decided about them. ReadFolder
 * lists the folder, sorts the entries, then reads and judges them one by one, so a file that
 * cannot be read becomes a refused entry and does not stop the rest. The text functions work from
 * the stored refusal, size and error text and do not touch the disk again; ReadWholeFile does,
 * with a fresh read.
 */
#include "tool/BatchFolder.h"

#include <algorithm>

#include "loading/FileError.h"
#include "loading/FileVar.h"
#include "loading/ParamFile.h"
#include "loading/TableFile.h"
#include "tool/Folders.h"
#include "tool/Format.h"
#include "tool/Language.h"

namespace varnok::tool {

namespace {

void ReadFolderFile(FolderFile& f) {
    try {
        FileVar file;
        file.OpenForReading(f.path);
        f.size = file.Size();
        // Other sizes leave bytes empty, so a huge stray file costs no memory; JudgeFolderFile
        // refuses it by its size.
        if (f.size == kTableFileSize || f.size == kParamFileSize) {
            f.bytes.resize(static_cast<std::size_t>(f.size));
            file.Read(f.bytes.data(), f.bytes.size());
        }
        file.Close();
    } catch (const FileError& e) {
        // JudgeFolderFile leaves this refusal as it is, so the read error is not replaced by a
        // verdict on size or codes.
        f.refusal = FolderFileRefusal::Unreadable;
        f.readError = FileErrorText(e);
        // The resize comes before the read, so a failed read would otherwise leave a buffer of the
        // right length with wrong content.
        f.bytes.clear();
    }
}

}  // namespace

std::optional<std::vector<FolderFile>> ReadFolder(Folders& folders, const std::string& folder,
                                                  std::string& error) {
    const std::optional<std::vector<FolderEntry>> entries = folders.RegularFilesIn(folder, error);
    if (!entries) return std::nullopt;
    std::vector<FolderFile> files;
    for (const FolderEntry& entry : *entries) {
        FolderFile f;
        f.name = entry.name;
        f.path = entry.path;
        files.push_back(std::move(f));
    }
    // The order is fixed before matching, since a meter's match refers to files by index into this
    // vector. Names compare byte by byte, so "B.bin" comes before "a.bin".
    std::sort(files.begin(), files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    for (FolderFile& f : files) {
        ReadFolderFile(f);
        JudgeFolderFile(f);
    }
    return files;
}

std::string RefusalWords(const FolderFile& file) {
    switch (file.refusal) {
        case FolderFileRefusal::None:
            return {};
        case FolderFileRefusal::WrongSize:
            return Format(Tr("%lld bytes: neither a table file (276) nor a parameter file (50)",
                             "%lld байт: не файл таблицы (276) и не файл параметров (50)"),
                          static_cast<long long>(file.size));
        case FolderFileRefusal::BadCodes:
            return Tr("wrong check codes", "неверные контрольные коды");
        case FolderFileRefusal::Unreadable:
            return Tr("cannot be read: ", "не читается: ") + file.readError;
    }
    return {};
}

const char* RefusalKey(FolderFileRefusal refusal) {
    switch (refusal) {
        case FolderFileRefusal::None:
            return "sound";
        case FolderFileRefusal::WrongSize:
            return "wrong_size";
        case FolderFileRefusal::BadCodes:
            return "bad_check_codes";
        case FolderFileRefusal::Unreadable:
            return "unreadable";
    }
    return "unknown";
}

// Goes by size alone, so a file refused for its check codes still has a kind. A file whose opening
// failed keeps size 0 and has none.
const char* FolderFileKind(const FolderFile& file) {
    if (file.size == kTableFileSize) return "table";
    if (file.size == kParamFileSize) return "parameters";
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
    try {
        FileVar file;
        file.OpenForReading(path);
        // The size is asked anew, so a file that has grown or shrunk comes back at its present
        // length and differs from the earlier bytes.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
        file.Read(bytes.data(), bytes.size());
        file.Close();
        return bytes;
    } catch (const FileError&) {
        return std::nullopt;
    }
}

}  // namespace varnok::tool

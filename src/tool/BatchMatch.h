#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceLink.h"

namespace varnok::tool {

// Why a file of the bench's folder is never sent.
enum class FolderFileRefusal {
    None,
    WrongSize,   // neither a table file nor a parameter file
    BadCodes,    // its check codes are wrong
    Unreadable,  // it cannot be read
};

// One file of the bench's folder, read once.
struct FolderFile {
    std::string name;  // the file's name in the folder (UTF-8 where the system gives it so)
    std::string path;
    std::int64_t size = 0;
    std::vector<std::uint8_t> bytes;  // the whole file when its size is a load file's
    FolderFileRefusal refusal = FolderFileRefusal::None;
    std::string readError;  // Unreadable: the file error's text
};

// Sorts a file's bytes into kind and soundness (check codes).
void JudgeFolderFile(FolderFile& file);

// How a file stands to one meter.
struct FileFit {
    bool fits = false;          // the window's checks for this meter accept it
    bool namesSerial = false;   // it is tied to the meter's serial number
    bool untied = false;        // it is tied to no serial number
    bool wouldRewrite = false;  // the table load would rewrite it to fit the meter's type
};

// Whether the window's checks for the meter behind link would accept the
// file (kind and capability, type and serial number, as the loads decide).
FileFit FitOf(const DeviceLink& link, const FolderFile& file);

// The file chosen for a meter, or why none is.
struct MeterMatch {
    enum class Verdict {
        Chosen,        // file is the one to load
        NoFile,        // no file fits
        SeveralFiles,  // more than one fits, none decides (candidates)
        WouldRewrite,  // the one fitting file would be rewritten by the load
    };
    Verdict verdict = Verdict::NoFile;
    std::optional<std::size_t> file;      // Chosen, WouldRewrite: index into the files
    std::vector<std::size_t> candidates;  // SeveralFiles: the files that fit alike
};

// Gives the meter its file: the one fitting file that names its serial
// number; else, when none names it, the one fitting file tied to no serial
// number; a meter without a serial number takes the file only when exactly
// one fits. A file the load would rewrite is never chosen.
MeterMatch MatchMeter(const DeviceLink& link, const std::vector<FolderFile>& files);

}  // namespace varnok::tool

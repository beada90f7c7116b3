#pragma once
#include <optional>
#include <string>
#include <vector>

namespace varnok::tool {

// Small readers of the system's own files (/proc, /sys, /etc).

// The file's text with one trailing line feed removed; nullopt when it
// cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path);

// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& path);

// Where a symbolic link points; empty when path is no link.
std::string LinkTarget(const std::string& path);

// folder/name.
std::string JoinPath(const std::string& folder, const std::string& name);

// The last part of a path ("ftdi_sio" of ".../drivers/ftdi_sio").
std::string BaseName(const std::string& path);

}  // namespace varnok::tool

#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace varnok::posix {

// The readers of the system's own files (/proc, /sys, /etc, /dev), for the
// port layer and varnok alike. They follow symbolic links, as the kernel's
// files are reached through them. A lock file is not read here: every user
// may write the lock folders, so LockFiles reads one without following a
// link or blocking.

// Far beyond any file of the kernel's that is read whole.
inline constexpr std::size_t kSystemFileLimit = std::size_t{64} << 10U;

// At most limit bytes of the file's text; nullopt when it cannot be opened.
std::optional<std::string> ReadSystemFile(const std::string& path,
                                          std::size_t limit = kSystemFileLimit);

// A one-value file's text (a /sys attribute such as idVendor) with one
// trailing line feed removed; nullopt when it cannot be opened.
std::optional<std::string> ReadSystemValue(const std::string& path);

// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& path);

// Where a symbolic link points; empty when path is no link.
std::string LinkTarget(const std::string& path);

// folder/name, with one slash between them; name alone for an empty folder.
std::string JoinPath(const std::string& folder, const std::string& name);

// The last part of a path ("ftdi_sio" of ".../drivers/ftdi_sio").
std::string BaseName(const std::string& path);

}  // namespace varnok::posix

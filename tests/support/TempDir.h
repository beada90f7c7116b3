#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace varnok::test {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                base / ("varnok-test-" + std::to_string(random()));
            std::error_code ec;
            // Made here and now, or taken already: then another name.
            if (std::filesystem::create_directory(candidate, ec)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, ec);
                path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("no temporary folder could be made");
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The full name of a file in the folder; name and result are UTF-8.
    std::string File(const std::string& name) const {
        const std::u8string utf8Name(name.begin(), name.end());
        const std::u8string full = (path_ / std::filesystem::path(utf8Name)).u8string();
        return std::string(full.begin(), full.end());
    }
    const std::filesystem::path& Path() const { return path_; }
    // Writes text into the named file and returns the file's full name.
    std::string WriteFile(const std::string& name, const std::string& text) const {
        std::string file = File(name);
        std::ofstream(std::filesystem::path(std::u8string(file.begin(), file.end()))) << text;
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace varnok::test

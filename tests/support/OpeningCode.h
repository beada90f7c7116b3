#pragma once
#include <string>

#include "loading/FileError.h"
#include "loading/FileVar.h"

namespace varnok::test {

// The code of the file error that opening PATH raises, or 0 when it opens.
inline int CodeOfOpening(const std::string& path) {
    FileVar f;
    try {
        f.Open(path);
    } catch (const FileError& e) {
        return e.code();
    }
    return 0;
}

}  // namespace varnok::test

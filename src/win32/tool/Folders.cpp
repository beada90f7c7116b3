/*
 * Lists, creates, fills and removes folders for the tool through the wide Win32 calls, with UTF-8
 * paths on the outside. Listing and removing share ForEachEntry, which walks one folder without
 * entering subfolders. Failures travel in the thread's last-error value: a helper leaves it set
 * and LastErrorText turns it into words, so no other system call may come between the two.
 * WriteNewFile and RemoveFolder give no reason for a failure.
 */
#include "win32/tool/SystemFolders.h"

#include <windows.h>

#include <cstdio>

#include "win32/text/WideText.h"

namespace varnok::tool {

namespace {

using win32::ToUtf8;
using win32::ToWide;

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder adds no separator, so the path stays relative. "C:\a" and "b" give "C:\a\b",
    // and so do "C:\a\" and "b".
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

// The system's words for the last error, in one line.
std::string LastErrorText() {
    // Read first, before another call can replace it.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // The system allocates the text, which is why it goes back through LocalFree. Inserts are
    // ignored because no arguments are supplied for them.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    // System messages usually end in a line break, which would spoil a one-line report.
    while (!words.empty() &&
           (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' '))
        words.pop_back();
    if (words.empty()) return "error " + std::to_string(code);
    return ToUtf8(words);
}

// Calls what for every entry of folder but "." and "..": false, with the
// last error set, when the folder cannot be read.
template <typename Each>
bool ForEachEntry(const std::string& folder, Each what) {
    std::wstring pattern;
    if (!win32::ToWide(JoinPath(folder, "*"), pattern)) return false;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") what(data);
    } while (FindNextFileW(find, &data));
    // FindClose may change the last error, so the reason the walk ended is saved and set again for
    // the caller. Only ERROR_NO_MORE_FILES means that the whole folder was seen.
    const DWORD ended = GetLastError();
    FindClose(find);
    SetLastError(ended);
    return ended == ERROR_NO_MORE_FILES;
}

}  // namespace

std::optional<std::vector<FolderEntry>> SystemFolders::RegularFilesIn(const std::string& folder,
                                                                      std::string& error) {
    std::vector<FolderEntry> files;
    const bool read = ForEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
        const DWORD notFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
        if (data.dwFileAttributes & notFile) return;
        const std::string name = ToUtf8(data.cFileName);
        files.push_back({name, JoinPath(folder, name)});
    });
    if (!read) {
        error = LastErrorText();
        return std::nullopt;
    }
    return files;
}

std::string SystemFolders::MakePrivateFolder(const std::string& prefix, std::string& error) {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    // A result above MAX_PATH is the size the path would have needed, not the length of one
    // written.
    if (n == 0 || n > MAX_PATH) {
        error = LastErrorText();
        return {};
    }
    // The user's own temporary folder: only this user (and the
    // administrators) may enter what is made in it.
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const std::wstring folder(base);
    // Only a name already taken leads to another attempt; any other error would come back each
    // time, so the loop ends.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char tail[48];
        // Process 1234 with counter 0xabc gives "-1234-abc-0", then "-1234-abc-1". The longest
        // tail is 31 characters, within the 48.
        std::snprintf(tail, sizeof tail, "-%lu-%llx-%u", GetCurrentProcessId(),
                      static_cast<unsigned long long>(counter.QuadPart), attempt);
        std::string name = prefix;
        name += tail;
        std::wstring path = folder;
        path += ToWide(name);
        // The call fails for an existing folder, so success means this folder is new.
        if (CreateDirectoryW(path.c_str(), nullptr)) return ToUtf8(path);
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = LastErrorText();
    return {};
}

std::string SystemFolders::WriteNewFile(const std::string& folder, const std::string& name,
                                        const std::vector<std::uint8_t>& bytes) {
    std::string path = JoinPath(folder, name);
    std::wstring wide;
    if (!win32::ToWide(path, wide)) return {};
    // CREATE_NEW refuses an existing file, so nothing is overwritten. The empty path returned
    // stands for failure.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    DWORD written = 0;
    const bool whole =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    // CloseHandle stands first so that it runs whether or not the write was whole. The file is
    // opened unshared and must be closed before an incomplete one can be deleted.
    if (!CloseHandle(file) || !whole) {
        DeleteFileW(wide.c_str());
        return {};
    }
    return path;
}

void SystemFolders::RemoveFolder(const std::string& folder) {
    // The folder must be empty before RemoveDirectoryW will take it. DeleteFileW does not remove
    // subfolders, so a folder containing one stays; no outcome is reported.
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
        const std::wstring path = ToWide(JoinPath(folder, ToUtf8(data.cFileName)));
        DeleteFileW(path.c_str());
    });
    const std::wstring wide = ToWide(folder);
    RemoveDirectoryW(wide.c_str());
}

}  // namespace varnok::tool

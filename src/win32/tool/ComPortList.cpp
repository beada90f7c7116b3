/*
 * Lists the system's serial ports by merging two sources into one vector. ReadSerialMap supplies
 * names and kernel devices from the registry, ReadPortsClass supplies friendly names and hardware
 * IDs from SetupAPI. Both go through Entry, which finds or adds a port by name, so a port known to
 * both ends up as one entry. A source that cannot be opened adds nothing, and the list is then
 * built from the other.
 */
#include "win32/tool/ComPortList.h"

// clang-format off
#include <windows.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <algorithm>
#include <cwctype>
#include <memory>
#include <type_traits>

#include "win32/text/WideText.h"

namespace varnok::win32 {

namespace {

// Owners that close a registry key and a device list, on every path.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;
struct DeviceListCloser {
    void operator()(HDEVINFO set) const { SetupDiDestroyDeviceInfoList(set); }
};
using OwnedDeviceList = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceListCloser>;

// Compares names without regard to case; the spelling seen first is kept. The reference points
// into the vector and holds only until the next port is added.
ListedPort& Entry(std::vector<ListedPort>& ports, const std::string& name) {
    for (ListedPort& p : ports) {
        if (_stricmp(p.name.c_str(), name.c_str()) == 0) return p;
    }
    ports.push_back(ListedPort{ComNumber(name), name, {}, {}, {}});
    return ports.back();
}

void ReadSerialMap(std::vector<ListedPort>& ports) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                      &opened) != ERROR_SUCCESS) {
        return;
    }
    const OwnedKey key(opened);
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        // The call overwrites both lengths, so they are set anew for each value. nameLen counts
        // characters, dataBytes counts bytes.
        DWORD nameLen = 256;
        wchar_t data[256];
        // One character is held back for the terminator: 512 - 2 = 510 bytes, so the index below
        // is at most 510 / 2 = 255, the last element.
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key.get(), i, valueName, &nameLen, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        // Registry strings need not be stored with a terminator.
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        ListedPort& p = Entry(ports, ToUtf8(data));
        p.kernelDevice = ToUtf8(std::wstring(valueName, nameLen));
    }
}

std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    // Zeroed, and its last character is never offered to the call, so the text always ends within
    // the buffer.
    wchar_t buffer[1024] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(buffer),
                                           sizeof buffer - sizeof(wchar_t), nullptr)) {
        return {};
    }
    return ToUtf8(buffer);  // of a list (REG_MULTI_SZ), the first entry
}

void ReadPortsClass(std::vector<ListedPort>& ports) {
    const HDEVINFO listed =
        SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (listed == INVALID_HANDLE_VALUE) return;
    const OwnedDeviceList owned(listed);
    const HDEVINFO set = owned.get();
    SP_DEVINFO_DATA device{};
    // SetupAPI refuses the record unless its size is set first.
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY opened =
            SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        // Failure is INVALID_HANDLE_VALUE here, not null, so it must be caught before OwnedKey
        // takes the key and would try to close it.
        if (opened == INVALID_HANDLE_VALUE) continue;
        const OwnedKey key(opened);
        wchar_t portName[64] = {};
        DWORD bytes = sizeof portName - sizeof(wchar_t);
        DWORD type = 0;
        const LONG rc = RegQueryValueExW(key.get(), L"PortName", nullptr, &type,
                                         reinterpret_cast<BYTE*>(portName), &bytes);
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        ListedPort& p = Entry(ports, ToUtf8(portName));
        p.friendlyName = DeviceProperty(set, device, SPDRP_FRIENDLYNAME);
        p.hardwareIds = DeviceProperty(set, device, SPDRP_HARDWAREID);
    }
}

}  // namespace

int ComNumber(const std::string& name) {
    if (name.size() < 4 || _strnicmp(name.c_str(), "COM", 3) != 0) return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        // The limit is tested before multiplying, so n never exceeds 10000 * 10 + 9 = 100009 and
        // cannot overflow. "COM12" goes 1, then 12; "COM1x" gives 0.
        if (name[i] < '0' || name[i] > '9' || n > 10000) return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::vector<ListedPort> ListSystemPorts() {
    std::vector<ListedPort> ports;
    ReadSerialMap(ports);
    ReadPortsClass(ports);
    std::sort(ports.begin(), ports.end(), [](const ListedPort& a, const ListedPort& b) {
        // Names without a COM number have 0 and so come first, ordered among themselves by name.
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    return ports;
}

}  // namespace varnok::win32

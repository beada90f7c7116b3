#pragma once
#include "device/DeviceLink.h"
#include "device/PortNumbers.h"
#include "device/PortOps.h"
#include "device/UserInterface.h"

namespace varnok {

// Status texts of discovery.
inline constexpr const char* kTextWait = "Подождите, пожалуйста...";
inline constexpr const char* kTextConnected = "Соединение установлено";
inline constexpr const char* kTextNotConnected = "Соединение не установлено";
inline constexpr const char* kTextNotSupported = "Подключённый прибор не поддерживает загрузку";
inline constexpr const char* kTextNeedPointToPoint =
    "Установите в приборе коммуникационный протокол \"точка-точка\"";

inline constexpr std::uint32_t kLinkReadTimeoutMs = 1000;

// How discovery ended; each stands for the status text shown.
enum class Discovered {
    Connected,          // kTextConnected: the link stays open
    NoInstrument,       // kTextNotConnected
    NotSupported,       // kTextNotSupported: the instrument takes no files
    NeedsPointToPoint,  // kTextNeedPointToPoint: a table instrument on the network protocol
};

// Scans ports 1 to 16, first with the point-to-point probe on every port,
// then with the network probe, and keeps the first instrument that answers
// with a valid reply if the program can load it.
Discovered Connection(DeviceLink& link, PortOps& port, UserInterface& ui);

// Decodes type, version and serial number from a complete reply of
// link.RxLen bytes in link.RxBuf.
void DecodeIdentification(DeviceLink& link);

// Sets TableCapable and ParamCapable from type and version.
void DecideCapabilities(DeviceLink& link);

}  // namespace varnok

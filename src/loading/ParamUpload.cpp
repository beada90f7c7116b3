#include "loading/ParamUpload.h"

#include "device/Crc.h"
#include "loading/LoadTexts.h"
#include "loading/ParamFile.h"
#include "loading/Pause.h"

namespace varnok {

using namespace param_layout;

namespace {
constexpr std::uint8_t kReady = 0x55;
}  // namespace

void ParamLoad(LoadContext& ctx) {
    DeviceLink& link = ctx.link;
    ParamImage image{};
    ctx.file.Read(image.data(), image.size());

    if (!ParamCodesOk(image)) {
        ctx.AbortLoad(LoadOutcome::ParamFileCorrupt);
        return;
    }
    // The type is compared whether or not the instrument has a serial number.
    if (link.DevType != ExpectedTypeForDeviceCode(image[kDeviceCode])) {
        ctx.AbortLoad(LoadOutcome::TypeMismatch);
        return;
    }
    if (link.SerialKnown && image[kSerialSwitch] == 0 && ParamFileSerial(image) != link.DevSerial) {
        ctx.AbortLoad(LoadOutcome::SerialMismatch);
        return;
    }

    const std::uint8_t interfaceByte = image[kInterface];
    if (ParamChangesInterface(interfaceByte, link.TxLen)) {
        const char* question =
            interfaceByte == kInterfaceOff ? kTextAskInterfaceOff : kTextAskInterfaceType;
        // Closing the box without an answer goes on, as Yes does.
        if (ctx.ui.Ask(question) == Answer::No) {
            ctx.AbortLoad(LoadOutcome::Cancelled);
            return;
        }
    }

    Pause50(ctx.clock);
    if (link.TxLen == 2) {
        link.TxBuf[1] = 0x09;  // after 0xAA
    } else {
        link.TxBuf[1] = 0x6D;  // after address 0x01, with the frame's check code
        const std::uint16_t crc = CrcOf(link.TxBuf.data(), 2);
        link.TxBuf[2] = LowByte(crc);
        link.TxBuf[3] = HighByte(crc);
    }
    ctx.port.PurgeRx(link.PortHandle);
    ctx.SendRequest(link.TxLen);
    std::uint8_t reply = 0;
    if (ctx.ReadReply(&reply, 1) != 1 || reply != kReady) {
        ctx.AbortLoad(LoadOutcome::ParamLinkLost);
        return;
    }

    Pause50(ctx.clock);
    // Bytes the instrument sent beyond its start reply must not be taken for
    // its answer after the data: a stray 0x30 would report a load that the
    // instrument refused as done.
    ctx.port.PurgeRx(link.PortHandle);
    // The bytes read at the start, check codes included; the file is not
    // read again and never written.
    ctx.SendImage(image.data(), image.size());
    ctx.FinishLoad(LoadOutcome::ParamLinkLost);
}

}  // namespace varnok

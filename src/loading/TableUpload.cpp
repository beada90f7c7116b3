#include "loading/TableUpload.h"

#include "device/Crc.h"
#include "loading/LoadTexts.h"
#include "loading/Pause.h"
#include "loading/ScaleQuestion.h"
#include "loading/TableLoadChecks.h"

namespace varnok {

namespace {

constexpr std::uint8_t kStateRequest = 0x03;
constexpr std::uint8_t kStateRequestFlagged = 0x43;  // type-8 files with the state flag
constexpr std::uint8_t kStartRequest = 0x09;
constexpr std::uint8_t kReady = 0x55;
// The state reply: nine bytes with the instrument's scale byte ninth, then
// the check code over the nine, low byte first.
constexpr int kStateReplyLen = 11;
constexpr int kStateScale = 8;       // byte 9
constexpr int kStateCoveredLen = 9;  // bytes 1..9 under the code
constexpr int kStateCodeLow = 9;     // byte 10
constexpr int kStateCodeHigh = 10;   // byte 11

// Newer type-7 and type-8 instruments keep a volume counter that a smaller
// scale could overflow.
bool HasVolumeCounter(const DeviceLink& link) {
    return (link.DevType == 7 && link.DevVersion > 40) ||
           (link.DevType == 8 && link.DevVersion > 25);
}

// The scale check. Returns false when the load has been ended.
bool CheckScale(LoadContext& ctx, const TableFileInfo& info) {
    DeviceLink& link = ctx.link;
    link.TxBuf[1] =
        (info.FileType == 8 && info.TableStateFlag) ? kStateRequestFlagged : kStateRequest;
    ctx.SendRequest(2);

    const int got = ctx.ReadReply(link.RxBuf.data(), kStateReplyLen);
    if (got < kStateReplyLen) {
        ctx.AbortLoad(LoadOutcome::TableLinkLost);
        return false;
    }
    const std::uint16_t crc = CrcOf(link.RxBuf.data(), kStateCoveredLen);
    if (link.RxBuf[kStateCodeHigh] != HighByte(crc) || link.RxBuf[kStateCodeLow] != LowByte(crc)) {
        ctx.AbortLoad(LoadOutcome::ReplyCorrupt);
        return false;
    }

    // The reference for every scale decision is the instrument's own scale byte.
    const std::uint8_t reference = link.RxBuf[kStateScale];
    if (reference == info.FileScale) return true;

    if (HasVolumeCounter(link)) {
        // A smaller scale multiplies the counted volume. The state reply does
        // not carry the counter, so the program cannot know that it is below
        // the overflow limit and asks as if it were above it.
        if (info.FileScale >= reference) return true;
        if (ctx.ui.Ask(kTextCounterOverflow) == Answer::No ||
            ctx.ui.Ask(kTextCancelErase) == Answer::Yes) {
            ctx.AbortLoad(LoadOutcome::TableNotLoaded);
            return false;
        }
        return true;
    }

    if (ctx.ui.Ask(ScaleQuestionText(info.FileScale, reference)) == Answer::No) {
        ctx.AbortLoad(LoadOutcome::TableNotLoaded);
        return false;
    }
    return true;
}

}  // namespace

void TableUpload(LoadContext& ctx, const TableFileInfo& info) {
    DeviceLink& link = ctx.link;
    ctx.port.PurgeRx(link.PortHandle);
    Pause50(ctx.clock);

    if (link.SerialKnown && info.FileType != 2 && !CheckScale(ctx, info)) return;

    // Bytes the instrument sent beyond its state reply must not be taken for
    // its answer to the start request: a stray 0x55 would send the table to
    // an instrument that is not ready for it.
    ctx.port.PurgeRx(link.PortHandle);
    link.TxBuf[1] = kStartRequest;
    ctx.SendRequest(2);
    std::uint8_t reply = 0;
    if (ctx.ReadReply(&reply, 1) != 1 || reply != kReady) {
        ctx.AbortLoad(LoadOutcome::TableLinkLost);
        return;
    }

    Pause50(ctx.clock);
    ctx.ui.SetBusyCursor(true);
    ctx.port.PurgeRx(link.PortHandle);

    // The image is read whole before the first byte goes out, so that a file
    // failure can never leave the instrument with half a table.
    TableImage image{};
    if (IsFullImageInstrument(link.DevType, link.DevVersion)) {
        const TblFileCheck check = CheckTblFile(ctx);
        if (check != TblFileCheck::Sound) {
            ctx.ui.SetBusyCursor(false);
            ctx.AbortLoad(check == TblFileCheck::TableCodeWrong ? LoadOutcome::BadTableCode
                                                                : LoadOutcome::BadParamCode);
            return;
        }
        ctx.file.Seek(0);
        ctx.file.Read(image.data(), image.size());
        ctx.file.Close();
        ctx.SendImage(image.data(), image.size());
    } else {
        ctx.file.Seek(0);
        ctx.file.Read(image.data(), image.size());
        ctx.file.Close();
        const ShortTableImage shortImage = MakeShortImage(image);
        ctx.SendImage(shortImage.data(), shortImage.size());
    }

    ctx.FinishLoad(LoadOutcome::TableLinkLost);
}

}  // namespace varnok

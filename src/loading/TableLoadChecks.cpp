#include "loading/TableLoadChecks.h"

#include "device/Crc.h"
#include "loading/FileError.h"
#include "loading/LoadTexts.h"

namespace varnok {

using namespace table_layout;

bool RunTableChecks(LoadContext& ctx, TableFileInfo& info) {
    TableImage image{};
    info = TableFileInfo{};

    // Table block and its code.
    ctx.file.Read(image.data(), kParamBlock);
    info.FileScale = image[kScale];
    if (!TableBlockCodeOk(image)) {
        ctx.AbortLoad(LoadOutcome::TableFileCorrupt);
        return false;
    }

    // Parameter block and its code.
    ctx.file.Read(image.data() + kParamBlock, image.size() - kParamBlock);
    info.FileType = image[kType];
    // Bit 7 of the third serial byte marks a file not tied to an instrument:
    // type and serial number are then not compared, for the rest of this load.
    if (image[kSerial + 2] & 0x80) ctx.link.SerialKnown = false;
    info.TableStateFlag = image[kSerial + 3] != 0;
    if (!ParamBlockCodeOk(image)) {
        ctx.AbortLoad(LoadOutcome::TableFileCorrupt);
        return false;
    }

    if (ctx.link.SerialKnown && ctx.link.DevType != info.FileType) {
        ctx.AbortLoad(LoadOutcome::TypeMismatch);
        return false;
    }
    info.FileSerial = TableFileSerial(image, ctx.link.DevType);
    if (ctx.link.SerialKnown && ctx.link.DevSerial != info.FileSerial) {
        ctx.AbortLoad(LoadOutcome::SerialMismatch);
        return false;
    }
    return true;
}

TblFileCheck CheckTblFile(LoadContext& ctx) {
    TableImage image{};
    ctx.file.Seek(0);
    ctx.file.Read(image.data(), image.size());
    if (!TableBlockCodeOk(image)) return TblFileCheck::TableCodeWrong;
    if (!ParamBlockCodeOk(image)) return TblFileCheck::ParamCodeWrong;

    const std::uint8_t devType = ctx.link.DevType;
    if ((devType == 7 || devType == 8 || devType == 9) && image[kType] == 1) {
        // Adapt a type-1 file to this instrument: new type byte and a new code
        // over the parameter block. The three changed bytes and those between
        // them go to the file in one write and are forced to disk before any
        // table byte leaves, so the file never holds a type without its code.
        const TableImage original = image;
        image[kType] = devType;
        const std::uint16_t crc = CrcOf(image.data() + kParamBlock, kParamBlockLen);
        image[kParamCodeLow] = LowByte(crc);
        image[kParamCodeHigh] = HighByte(crc);
        const auto put = [&](const TableImage& from) {
            ctx.file.Seek(kParamBlock);
            ctx.file.Write(from.data() + kParamBlock, from.size() - kParamBlock);
        };
        try {
            put(image);
            ctx.file.Flush();
        } catch (const FileError&) {
            // A write that stopped part-way (the disk or a size limit took
            // only some of the bytes) would leave the new type without its
            // code: the old bytes go back, as far as they were overwritten.
            try {
                put(original);
            } catch (const FileError&) {
            }
            throw;
        }
    }
    return TblFileCheck::Sound;
}

}  // namespace varnok

#include "sim/MatchingSamples.h"

#include "device/DeviceLink.h"
#include "device/Discovery.h"
#include "sim/SampleFiles.h"

namespace varnok::sim {

namespace {

// The serial number as the program reads it from the instrument's reply.
DeviceLink Identified(const MeterConfig& meter) {
    DeviceLink link;
    link.RxLen = 8;
    link.RxBuf = {meter.type,      meter.version,   meter.serial[0],
                  meter.serial[1], meter.serial[2], meter.serial[3]};
    DecodeIdentification(link);
    return link;
}

std::uint8_t DeviceCodeFor(std::uint8_t type) {
    switch (type) {
        case 0:
            return 0;
        case 5:
            return 1;
        case 6:
            return 3;
        case 16:
            return 4;
        default:
            return 0xFF;  // a type no parameter file is made for
    }
}

}  // namespace

MatchingSamples MakeSamplesFor(const MeterConfig& meter, std::uint8_t contentSeed) {
    const DeviceLink link = Identified(meter);
    const unsigned number = link.DevSerial;

    TableFileRecipe table;
    table.contentSeed = contentSeed;
    table.type = meter.type;
    table.scale = meter.scale;
    table.serial = meter.serial;
    if (link.SerialKnown) {
        if (meter.type == 8 || number >= 10000) {
            // Two bytes, low first; a zero fourth byte selects that reading.
            table.serial = {static_cast<std::uint8_t>(number & 0xFF),
                            static_cast<std::uint8_t>(number >> 8), 0, 0};
        } else {
            // Four decimal digits as ASCII characters.
            table.serial = {static_cast<std::uint8_t>('0' + number / 1000 % 10),
                            static_cast<std::uint8_t>('0' + number / 100 % 10),
                            static_cast<std::uint8_t>('0' + number / 10 % 10),
                            static_cast<std::uint8_t>('0' + number % 10)};
        }
    }

    ParamFileRecipe params;
    params.contentSeed = contentSeed;
    params.deviceCode = DeviceCodeFor(meter.type);
    for (int i = 4, n = static_cast<int>(number); i >= 0; --i, n /= 10)
        params.serialDigits[i] = n % 10;
    // Keep the interface the instrument is reached by, so nothing is asked.
    params.interfaceByte = meter.answersPointToPoint ? 0 : 1;

    MatchingSamples out;
    out.table = MakeTableFile(table);
    out.tableBroken = out.table;
    BreakTableCode(out.tableBroken, TableCode::Table);
    out.params = MakeParamFile(params);
    out.paramsBroken = out.params;
    BreakParamCode(out.paramsBroken, ParamCode::B);
    return out;
}

}  // namespace varnok::sim

#pragma once
#include <string>

#include "device/DeviceLink.h"
#include "tool/Output.h"
#include "tool/ProbeWatch.h"

namespace varnok::tool {

// The instrument behind a valid identification reply, as discovery reads it.
struct InstrumentFacts {
    int portNo = 0;
    int probeNo = 0;
    DeviceLink link;  // type, version, serial number and capabilities decoded
    std::uint8_t serialBytes[4] = {};
    std::string serialReading;  // how the serial number was read, in words
    std::string loads;          // what it can load, in words
    std::string turnedAway;     // the window's text when it turns it away; empty when kept
};

InstrumentFacts DescribeInstrument(const PortAttempt& found);

// The port attempt as one line: "port 3 (/dev/ttyUSB2), probe 1: silent".
std::string AttemptText(const PortAttempt& a, const std::string& deviceName);
const char* OutcomeKey(PortOutcome outcome);

std::string InstrumentText(const InstrumentFacts& f, const std::string& deviceName);
Json InstrumentJson(const InstrumentFacts& f, const std::string& deviceName);

}  // namespace varnok::tool

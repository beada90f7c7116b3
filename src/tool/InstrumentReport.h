#pragma once
#include <string>

#include <optional>

#include "device/DeviceLink.h"
#include "device/PortHolder.h"
#include "tool/Environment.h"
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

// What the port layer tells of an attempt beyond its outcome, asked once,
// as the attempt is settled (the layer keeps only its last open's).
struct AttemptDetail {
    std::optional<PortHolder> holder;  // a held port: who holds it, where the system tells
    std::string whyNotOpened;          // a failed open: why, where the layer tells more
};
AttemptDetail DetailOf(const PortAttempt& a, PortLayer& layer);

// The attempt as a member of a result's "ports": port, device, probe,
// outcome, and holder and error where known.
Json AttemptJson(const PortAttempt& a, const std::string& deviceName, const AttemptDetail& detail);

std::string InstrumentText(const InstrumentFacts& f, const std::string& deviceName);
Json InstrumentJson(const InstrumentFacts& f, const std::string& deviceName);

}  // namespace varnok::tool

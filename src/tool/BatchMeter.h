#pragma once
// One port of batch's bench and, once identified, its meter: what the
// worker of that port learns on the meter's way (probed, matched, loaded,
// recorded) and what the display, the summary and the result read of it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceLink.h"
#include "loading/LoadOutcome.h"
#include "tool/BatchMatch.h"
#include "tool/InstrumentReport.h"
#include "tool/PortDecorators.h"
#include "tool/ProbeWatch.h"
#include "tool/ToolMain.h"
#include "tool/records/LoadRecord.h"

namespace varnok::tool {

// Where a meter of the bench stands.
enum class BenchPhase {
    Probing,   // discovery runs on its port
    Absent,    // discovery found no instrument there
    Found,     // identified; waiting for its file
    Loading,   // its load runs
    Finished,  // nothing more happens on its port
};

// The port layers of one worker, from the system's port layer for its one
// port up: the watch on discovery, the choice of that port, and the count of
// the image bytes handed over (for the live line and the record).
struct MeterPorts {
    MeterPorts(std::unique_ptr<PortLayer> system, int portNo, ProbeObserver& observer)
        : layer(std::move(system)),
          watch(layer->Ops(), observer, RefusalOf(*layer)),
          one(watch, portNo),
          counter(one) {}
    std::unique_ptr<PortLayer> layer;
    ProbeWatch watch;
    OnePortOps one;
    WriteCounter counter;
};

struct BenchMeter {
    int portNo = 0;      // its target's number: the window's, or 17 and up
    std::string device;  // the device behind it, or the port as given
    BenchPhase phase = BenchPhase::Probing;
    std::vector<PortAttempt> attempts;
    std::vector<AttemptDetail> details;  // for each attempt: what the layer told of it
    std::optional<PortAttempt> found;    // set: an instrument answered, the meter is identified
    DeviceLink link;
    LoadOutcome discovery = LoadOutcome::NotRun;
    MeterMatch match;
    std::string state;  // its state in words, for the live line
    // Its record: made when its worker starts, begun before the first
    // byte of its file, finished when its attempt ends.
    LoadRecord record;
    bool begun = false;
    std::string journalError;           // its record could not be committed: why
    std::size_t total = 0;              // image bytes of its transfer
    std::unique_ptr<MeterPorts> ports;  // set by its worker before the port is touched
};

// The meter's serial number in words ("none" when it reports none).
std::string MeterSerialText(const DeviceLink& link);

}  // namespace varnok::tool

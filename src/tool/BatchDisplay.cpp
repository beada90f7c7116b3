/*
 * Turns the state of the bench's meters into text on one output stream. Show drains the queued
 * events on each call and, in live mode, rebuilds the block of meter lines, asking LiveLine for
 * each. The number of lines drawn last time is kept between calls, because the next redraw moves
 * the cursor up by exactly that much. Anything else written to the same terminal in between would
 * put the redraw on the wrong rows.
 */
#include "tool/BatchDisplay.h"

#include <algorithm>

#include "device/PortNumbers.h"
#include "tool/Format.h"
#include "tool/Language.h"

namespace varnok::tool {

std::string MeterSerialText(const DeviceLink& link) {
    return link.SerialKnown ? std::to_string(link.DevSerial) : Tr("none", "нет");
}

std::string BenchDisplay::LiveLine(const BenchMeter& m,
                                   const std::vector<FolderFile>& files) const {
    std::size_t onLine = 0;
    if (m.ports) {
        onLine = m.ports->counter.Written();
        const PortHandle handle = m.ports->counter.LastHandle();
        // Written counts bytes handed to the port layer, so during a load the bytes still queued
        // there are taken off: 200 written with 30 pending shows 170. The comparison keeps the
        // unsigned difference from wrapping below zero.
        if (handle != InvalidPortHandle && m.phase == BenchPhase::Loading) {
            const std::size_t pending = m.ports->layer->PendingOutput(handle);
            onLine = onLine > pending ? onLine - pending : 0;
        }
    }
    // A found instrument is not enough: while the phase is still Probing, file and serial stay
    // "-".
    const bool identified = m.found && m.phase != BenchPhase::Probing;
    const std::string file =
        m.match.file && identified ? files[*m.match.file].name : std::string("-");
    const std::string serial = identified ? MeterSerialText(m.link) : std::string("-");
    const std::string bytes =
        m.total > 0 ? Format("%3zu/%zu", std::min(onLine, m.total), m.total) : std::string("-");
    const std::string number = IsScannedPortNo(m.portNo) ? Format("%2d", m.portNo) : "--";
    return Format("%s %s %-14s %-6s %-24s %-8s %s", Tr("port", "порт"), number.c_str(),
                  m.device.c_str(), serial.c_str(), file.c_str(), bytes.c_str(), m.state.c_str());
}

void BenchDisplay::Show(const std::deque<std::unique_ptr<BenchMeter>>& meters,
                        const std::vector<FolderFile>& files) {
    if (!live_) {
        for (const std::string& e : events_) std::fprintf(human_, "%s\n", e.c_str());
        events_.clear();
        std::fflush(human_);
        return;
    }
    // The live block: one line per port where something is (or may be),
    // redrawn in place; events scroll above it.
    std::string text;
    // The last redraw left the cursor just below the block, so this returns to its first line.
    // Events then overwrite the old block from the top and push the new one down.
    if (drawnLines_ > 0) text += Format("\x1b[%dA", drawnLines_);
    for (const std::string& e : events_) text += "\r\x1b[K" + e + "\n";
    events_.clear();
    int lines = 0;
    for (const auto& m : meters) {
        if (m->phase == BenchPhase::Absent) continue;
        if (m->phase == BenchPhase::Probing && m->attempts.empty()) continue;
        if (m->phase == BenchPhase::Probing &&
            std::all_of(m->attempts.begin(), m->attempts.end(),
                        [](const PortAttempt& a) { return a.outcome == PortOutcome::Missing; })) {
            continue;
        }
        if (m->phase == BenchPhase::Finished && !m->found) continue;
        text += "\r\x1b[K" + LiveLine(*m, files) + "\n";
        ++lines;
    }
    // Rows left over from a taller block are blanked, then the cursor climbs back over them. With
    // 3 lines before and 2 now, one row is cleared and the cursor goes up 1, which keeps
    // drawnLines_ true for the next call.
    for (int i = lines; i < drawnLines_; ++i) text += "\r\x1b[K\n";
    if (drawnLines_ > lines) text += Format("\x1b[%dA", drawnLines_ - lines);
    drawnLines_ = lines;
    std::fputs(text.c_str(), human_);
    std::fflush(human_);
}

}  // namespace varnok::tool

// varnok ports: what the system finds on its ports, printed, and with
// --probe each free scanned port probed.
#include "tool/PortsCommand.h"

#include "tool/Language.h"
#include "tool/Outcomes.h"
#include "tool/PortReport.h"

namespace varnok::tool {

// Surveys once and works from that result. Without --json the listing is printed first; the loop
// over the scanned ports then builds their JSON and runs any probes, and the JSON result comes
// last because it includes what the probes returned. The exit status is fixed before probing, so a
// probe does not change it.
int PortsCommand(const Options& o, Environment& env) {
    if (!env.surveyPorts) {
        std::fprintf(env.err, "varnok: %s\n",
                     Tr("this system tells nothing of its ports",
                        "эта система ничего не сообщает о своих портах"));
        return exit_status::Usage;
    }
    const PortsFindings findings = env.surveyPorts();
    const int nameWidth = findings.nameWidth;
    bool anyUsable = false;
    for (const PortReport& r : findings.scanned) {
        anyUsable = anyUsable || r.state == PortState::Usable;
    }
    const int status = anyUsable ? exit_status::Done : exit_status::NoInstrument;
    if (!o.json) {
        for (const PortReport& r : findings.scanned) {
            std::fputs(PortReportText(r, nameWidth).c_str(), env.out);
        }
        for (const PortReport& r : findings.unscanned) {
            std::fputs(PortReportText(r, nameWidth).c_str(), env.out);
        }
        for (const std::string& n : findings.notes) std::fprintf(env.out, "%s\n", n.c_str());
        if (!anyUsable) {
            std::fputs(Tr("No scanned port is free to use.\n",
                          "Ни один просматриваемый порт не свободен.\n"),
                       env.out);
        }
        // Brings the listing out before the probes start, so that it can be read while they run.
        std::fflush(env.out);
    }
    Json scanned = Json::array();
    for (const PortReport& r : findings.scanned) {
        // Built without --json too, though then it is dropped and the loop serves only the probes.
        Json report = PortReportJson(r);
        if (o.probe && r.state == PortState::Usable) {
            // The probe's lines go where the human lines go; its result
            // joins the port's report.
            Options one = o;
            // The copy keeps the user's other options but narrows both port and ports to this one:
            // for port 3 they become "3" and {"3"}.
            one.command = "probe";
            one.probe = false;
            one.port = std::to_string(r.number);
            one.ports = {*one.port};
            // With --json the probe's lines go to stderr, which keeps them out of the JSON on
            // stdout.
            std::FILE* human = o.json ? env.err : env.out;
            std::fprintf(human, "\n");
            report["probe"] = RunProbe(one, env, human).result;
        }
        scanned.push_back(report);
    }
    if (o.json) {
        Json unscanned = Json::array();
        for (const PortReport& r : findings.unscanned) unscanned.push_back(PortReportJson(r));
        Json result = {{"command", "ports"},
                       {"exit_status", status},
                       {"ports", scanned},
                       {"unscanned", unscanned}};
        // A fact with the same key as a member above replaces it; "notes" is set afterwards and so
        // replaces a fact of that name.
        for (const auto& [key, value] : findings.facts.items()) result[key] = value;
        Json notes = Json::array();
        for (const std::string& n : findings.notes) notes.push_back(TextValue(n));
        result["notes"] = notes;
        PrintJson(env.out, result);
    }
    return status;
}

}  // namespace varnok::tool

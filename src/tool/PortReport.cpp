#include "tool/PortReport.h"

#include "tool/Format.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"
#include "tool/ToolMain.h"

namespace varnok::tool {

const char* PortStateKey(PortState state) {
    switch (state) {
        case PortState::Usable:
            return "usable";
        case PortState::Missing:
            return "missing";
        case PortState::NotATerminal:
            return "not_a_terminal";
        case PortState::Console:
            return "console";
        case PortState::NoHardware:
            return "no_hardware";
        case PortState::NoPermission:
            return "no_permission";
        case PortState::Held:
            return "held";
        case PortState::NotUsable:
            return "not_usable";
        case PortState::NotScanned:
            return "not_scanned";
    }
    return "not_usable";
}

const char* HoldKindKey(HoldKind how) {
    switch (how) {
        case HoldKind::OpenDevice:
            return "open";
        case HoldKind::Flock:
            return "flock";
        case HoldKind::LockFile:
            return "lock_file";
        case HoldKind::ProcLocks:
            return "proc_locks";
        case HoldKind::UnsafeLockName:
            return "unsafe_lock_name";
        case HoldKind::Unknown:
            return "unknown";
    }
    return "unknown";
}

namespace {

Json AdapterJson(const AdapterIdentity& a) {
    Json out = Json::object();
    const std::pair<const char*, const std::string*> fields[] = {
        {"vendor_id", &a.vendorId},
        {"product_id", &a.productId},
        {"manufacturer", &a.manufacturer},
        {"product", &a.product},
        {"serial", &a.serial},
        {"driver", &a.driver},
        {"friendly_name", &a.friendlyName},
        {"hardware_id", &a.hardwareId},
        {"kernel_device", &a.kernelDevice},
    };
    for (const auto& [key, value] : fields) out[key] = TextValue(*value);
    return out;
}

std::string AdapterText(const AdapterIdentity& a) {
    std::string out;
    if (!a.vendorId.empty()) {
        out = Format("USB %s:%s %s %s, %s %s%s%s", a.vendorId.c_str(), a.productId.c_str(),
                     a.manufacturer.c_str(), a.product.c_str(), Tr("driver", "драйвер"),
                     a.driver.empty() ? "-" : a.driver.c_str(),
                     a.serial.empty() ? "" : Tr(", serial number ", ", серийный номер "),
                     a.serial.c_str());
    }
    for (const std::string* part : {&a.friendlyName, &a.hardwareId, &a.kernelDevice}) {
        if (!part->empty()) out += (out.empty() ? "" : ", ") + *part;
    }
    return out;
}

}  // namespace

Json PortReportJson(const PortReport& r) {
    Json out = {{"port", r.number > 0 ? Json(r.number) : Json(nullptr)}};
    PutName(out, "device", r.name);
    out["state"] = PortStateKey(r.state);
    out["summary"] = TextValue(r.summary);
    Json holders = Json::array();
    for (const PortHolder& h : r.holders) {
        Json holder = {{"pid", h.pid > 0 ? Json(h.pid) : Json(nullptr)},
                       {"name", TextValue(h.program)},
                       {"how", HoldKindKey(h.how)}};
        if (!h.lockFile.empty()) PutName(holder, "lock_file", h.lockFile);
        holders.push_back(holder);
    }
    out["holders"] = holders;
    out["adapter"] = r.adapter ? AdapterJson(*r.adapter) : Json(nullptr);
    Json hints = Json::array();
    for (const std::string& h : r.hints) hints.push_back(TextValue(h));
    out["hints"] = hints;
    return out;
}

std::string PortReportText(const PortReport& r, int nameWidth) {
    std::string out = r.number > 0
                          ? Format(Tr("port %2d  %-*s %s\n", "порт %2d  %-*s %s\n"), r.number,
                                   nameWidth, r.name.c_str(), r.summary.c_str())
                          : Format(Tr("not scanned  %-*s %s\n", "не просматривается  %-*s %s\n"),
                                   nameWidth, r.name.c_str(), r.summary.c_str());
    if (r.adapter) {
        const std::string adapter = AdapterText(*r.adapter);
        if (!adapter.empty()) out += "           " + adapter + "\n";
    }
    for (const std::string& h : r.hints) out += "           -> " + h + "\n";
    return out;
}

int PrintPortsFindings(const Options& o, Environment& env, PortsFindings& findings, int nameWidth) {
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
        std::fflush(env.out);
    }
    Json scanned = Json::array();
    for (const PortReport& r : findings.scanned) {
        Json report = PortReportJson(r);
        if (o.probe && r.state == PortState::Usable) {
            // The probe's lines go where the human lines go; its result
            // joins the port's report.
            Options one = o;
            one.command = "probe";
            one.probe = false;
            one.port = r.number;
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
        for (const auto& [key, value] : findings.facts.items()) result[key] = value;
        Json notes = Json::array();
        for (const std::string& n : findings.notes) notes.push_back(TextValue(n));
        result["notes"] = notes;
        PrintJson(env.out, result);
    }
    return status;
}

}  // namespace varnok::tool

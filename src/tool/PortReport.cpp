/*
 * Renders one PortReport in two forms: a JSON object for scripts and indented lines for people.
 * The state, summary and hints arrive already decided, so the code only lays them out. A port
 * number of 0 changes both forms, to null in the JSON and to a "not scanned" label in the text. An
 * adapter, when the report has one, goes through a helper for each form.
 */
#include "tool/PortReport.h"

#include "tool/Format.h"
#include "tool/HolderReport.h"
#include "tool/Language.h"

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
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a state added without a word.
    return "not_usable";
}

namespace {

Json AdapterJson(const AdapterIdentity& a) {
    Json out = Json::object();
    // Pointers spare copying the strings. Empty fields are written too, so each adapter object has
    // the same nine members.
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

// The vendor id decides whether the USB part appears at all. Its missing driver prints as "-",
// while a missing serial drops its label as well. With no field known the result is empty, and
// PortReportText then leaves the line out.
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
    for (const PortHolder& h : r.holders) holders.push_back(HolderJson(h));
    out["holders"] = holders;
    Json stable = Json::array();
    for (const std::string& n : r.stableNames) stable.push_back(TextValue(n));
    out["stable_names"] = stable;
    // Null means that the report has no adapter; one whose fields are all empty still gives an
    // object.
    out["adapter"] = r.adapter ? AdapterJson(*r.adapter) : Json(nullptr);
    Json hints = Json::array();
    for (const std::string& h : r.hints) hints.push_back(TextValue(h));
    out["hints"] = hints;
    return out;
}

std::string PortReportText(const PortReport& r, int nameWidth) {
    // The * takes nameWidth as the least width: at 13, "COM3" gets nine spaces after it. A longer
    // name is not cut but pushes the summary to the right.
    std::string out = r.number > 0
                          ? Format(Tr("port %2d  %-*s %s\n", "порт %2d  %-*s %s\n"), r.number,
                                   nameWidth, r.name.c_str(), r.summary.c_str())
                          : Format(Tr("not scanned  %-*s %s\n", "не просматривается  %-*s %s\n"),
                                   nameWidth, r.name.c_str(), r.summary.c_str());
    if (r.adapter) {
        const std::string adapter = AdapterText(*r.adapter);
        if (!adapter.empty()) out += "           " + adapter + "\n";
    }
    for (const std::string& n : r.stableNames) out += "           = " + n + "\n";
    for (const std::string& h : r.hints) out += "           -> " + h + "\n";
    return out;
}

}  // namespace varnok::tool

/*
 * Puts one PortHolder into a script word, a sentence in the current language and a JSON object.
 * HeldBy builds the part that says who, HolderText adds how the port is held, and HolderJson joins
 * the script word, that sentence and the separate fields.
 */
#include "tool/HolderReport.h"

#include "tool/Format.h"
#include "tool/Language.h"

namespace varnok::tool {

// Scripts compare these words, so they are not translated and should not change.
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
    // Reached only by a value outside the listed kinds. A new kind needs its own case above, or it
    // is reported as unknown.
    return "unknown";
}

namespace {

std::string HeldBy(const PortHolder& h) {
    // Without a positive PID the program's name is left out even if it is set. With a PID but no
    // name the text reads "held by ? (PID 1230)".
    if (h.pid <= 0) return Tr("held by an unknown program", "занят неизвестной программой");
    const std::string name = h.program.empty() ? "?" : h.program;
    return Format(Tr("held by %s (PID %d)", "занят программой %s (PID %d)"), name.c_str(), h.pid);
}

}  // namespace

std::string HolderText(const PortHolder& h) {
    std::string who = HeldBy(h);
    switch (h.how) {
        case HoldKind::Unknown:
            // The system tells only that the open was refused.
            return h.pid > 0 ? who : Tr("held by another program", "занят другой программой");
        case HoldKind::LockFile:
            return who + Format(Tr(", lock file %s", ", файл блокировки %s"), h.lockFile.c_str());
        case HoldKind::ProcLocks:
            return who + Tr(", locked with flock (/proc/locks)",
                            ", заблокирован через flock (/proc/locks)");
        case HoldKind::OpenDevice:
            return who + Tr(", open in that program", ", открыт в этой программе");
        case HoldKind::Flock:
            return who + Tr(", locked with flock", ", заблокирован через flock");
        case HoldKind::UnsafeLockName:
            return who + Format(Tr(": the lock name %s is not a plain file; it is never followed, "
                                   "read or removed",
                                   ": имя блокировки %s - не обычный файл; по нему программа не "
                                   "переходит, не читает и не удаляет его"),
                                h.lockFile.c_str());
    }
    return who;
}

Json HolderJson(const PortHolder& h) {
    Json out = {{"pid", h.pid > 0 ? Json(h.pid) : Json(nullptr)},
                {"name", h.program.empty() ? Json(nullptr) : TextValue(h.program)},
                {"how", HoldKindKey(h.how)}};
    if (h.lockFile.empty()) {
        out["lock_file"] = nullptr;
    } else {
        PutName(out, "lock_file", h.lockFile);
    }
    out["text"] = TextValue(HolderText(h));
    return out;
}

}  // namespace varnok::tool

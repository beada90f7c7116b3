/*
 * Turns the notes of a port's verdict into lines for the user, one for each note and in the same
 * order. The note's kind picks the sentence, and its path, PID or reason fills the gaps. Whether
 * the port is held plays no part here, so a free port can have lines too.
 */
#include "linux/tool/HeldText.h"

#include "tool/Format.h"
#include "tool/Language.h"

namespace varnok::tool {

std::vector<std::string> HeldNotes(const posix::HeldVerdict& v) {
    std::vector<std::string> lines;
    for (const posix::LockNote& n : v.notes) {
        // The English and Russian texts of a case share one argument list, so both must keep the
        // same conversions in the same order. A newly added kind yields no line until it has a
        // case here.
        switch (n.kind) {
            case posix::LockNote::Kind::Stale:
                lines.push_back(Format(
                    Tr("a stale lock file %s names no running program (PID %d); it does not stop "
                       "the scan and is replaced when the port is taken",
                       "устаревший файл блокировки %s не указывает на работающую программу "
                       "(PID %d); он не мешает поиску и заменяется, когда порт занимается"),
                    n.path.c_str(), n.pid));
                break;
            case posix::LockNote::Kind::Malformed:
                // This text shows the reason in place of a PID, and unlike the stale case it asks
                // the user to remove the file, because it will not be replaced.
                lines.push_back(Format(
                    Tr("the lock file %s cannot be used (%s); it does not stop the scan and is "
                       "left as it is: remove it if no program uses the port",
                       "файл блокировки %s непригоден (%s); он не мешает поиску и остаётся как "
                       "есть: удалите его, если порт никем не используется"),
                    n.path.c_str(), n.reason.c_str()));
                break;
            case posix::LockNote::Kind::Unsafe:
                // The path is passed twice: once to name the file and once to complete the ls
                // command the user can copy.
                lines.push_back(Format(Tr("%s is %s: see who made it (ls -l %s)",
                                          "%s - это %s: выясните, кто его создал (ls -l %s)"),
                                       n.path.c_str(), n.reason.c_str(), n.path.c_str()));
                break;
            case posix::LockNote::Kind::NotWritable:
                // In this kind the path is the lock folder, not a lock file, and the reason says
                // why writing there failed.
                lines.push_back(Format(
                    Tr("no lock file could be written in %s: %s; flock still keeps the port for "
                       "the load, but programs that honour only lock files (minicom, cu) cannot "
                       "see that it is taken",
                       "в %s нельзя записать файл блокировки: %s; flock по-прежнему "
                       "охраняет порт при загрузке, но программы, которые признают только файлы "
                       "блокировки (minicom, cu), не увидят, что он занят"),
                    n.path.c_str(), n.reason.c_str()));
                break;
        }
    }
    return lines;
}

}  // namespace varnok::tool

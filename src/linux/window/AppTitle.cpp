#include "linux/window/AppTitle.h"

#include <QString>

namespace varnok::qt {

std::string ApplicationTitle(const std::string& programPath) {
    QString name = QString::fromStdString(programPath);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    // QString works in UTF-16; a first letter outside the basic plane takes
    // two code units and both stay as they are.
    const qsizetype firstLen = (!name.isEmpty() && name.front().isHighSurrogate()) ? 2 : 1;
    if (name.size() > firstLen) name = name.left(firstLen) + name.mid(firstLen).toLower();
    return name.toStdString();
}

}  // namespace varnok::qt

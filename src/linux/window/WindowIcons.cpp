#include "window/WindowIcons.h"

#include <QPixmap>

#include "window/icons/WindowIconPictures.h"

namespace varnok {

QIcon PlugIcon() { return QIcon(QPixmap(kPlugPicture)); }

QIcon ProgramIcon() { return QIcon(QPixmap(kProgramPicture)); }

}  // namespace varnok

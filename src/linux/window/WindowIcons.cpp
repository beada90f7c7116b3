/*
 * Wraps compiled-in pictures as icons, built on each call; QPixmap needs the application object to
 * exist first.
 */
#include "linux/window/WindowIcons.h"

#include <QPixmap>

#include "linux/window/icons/WindowIconPictures.h"

namespace varnok::qt {

QIcon PlugIcon() { return QIcon(QPixmap(kPlugPicture)); }

QIcon ProgramIcon() { return QIcon(QPixmap(kProgramPicture)); }

}  // namespace varnok::qt

// The toolbar's image list, drawn in code: 0 start, 1 stop, 2 about, 3 clear log.
// GUI thread only (needs a QGuiApplication).
#pragma once

#include <QIcon>

namespace rxwi {

enum ToolbarImage { imgStart = 0, imgStop = 1, imgAbout = 2, imgClearLog = 3 };

QIcon MakeToolbarImage(ToolbarImage image);

}  // namespace rxwi

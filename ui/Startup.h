// Start-up of the desktop program.
#pragma once

#include "ui/Forms.h"

namespace kelpor {

// The four windows, in this order: the main window, the graph view, the
// out-of-memory window and the About window. Only the main window will be
// shown. From here on memory exhaustion raises the out-of-memory window.
void createWindows(Application& application);

}  // namespace kelpor

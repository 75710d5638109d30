#include "ui/Startup.h"

#include "graph/Storage.h"
#include "ui/MainAbout.h"
#include "ui/MainFaltaMem.h"
#include "ui/MainGraph.h"
#include "ui/MainKelpor.h"

namespace kelpor {

void createWindows(Application& application) {
    application.createForm(Form1);
    application.createForm(Graph);
    application.createForm(FaltaMem);
    application.createForm(Form2);
    setOutOfMemoryHandler(raiseOutOfMemoryWindow);
}

}  // namespace kelpor

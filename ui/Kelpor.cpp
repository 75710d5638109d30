// kelpor: the desktop program.
#include <exception>

#include "ui/Forms.h"
#include "ui/Startup.h"

int main(int argc, char** argv) {
    kelpor::Application application(argc, argv);
    try {
        kelpor::createWindows(application);
        application.run();
    } catch (const std::exception& error) {
        kelpor::reportError(error.what());
    }
    return 0;
}

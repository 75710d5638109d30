// kelpor: the desktop program.
#include <cstdio>
#include <exception>

#include "ui/Forms.h"
#include "ui/Startup.h"

int main(int argc, char** argv) {
    if (auto status = kelpor::answerBeforeWindows(kelpor::parseCommandLine(argc, argv), stdout, stderr)) {
        return *status;
    }
    kelpor::Application application(argc, argv);
    // Parsed a second time because Qt's own options are taken out of the arguments once the
    // application object exists; only what remains is judged by refuseLeftovers.
    const kelpor::CommandLine line = kelpor::parseCommandLine(argc, argv);
    if (auto status = kelpor::refuseLeftovers(line, stderr)) return *status;
    try {
        kelpor::createWindows(application);
        // The callback holds line by reference, so line must outlive run.
        application.run([&line] {
            if (!line.files.empty()) kelpor::openAtStart(line.files.front());
        });
    } catch (const std::exception& error) {
        kelpor::reportError(error.what());
    }
    return 0;
}

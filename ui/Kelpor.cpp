// kelpor: the desktop program.
//
// KELPOR_OPEN_FILE, when set, names the file that File > Open takes instead
// of asking with the dialog; scripted runs drive the program with it.
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Startup.h"

namespace {

void takeOpenFileFromEnvironment() {
    const char* path = std::getenv("KELPOR_OPEN_FILE");
    if (path == nullptr) return;
    kelpor::setFileChooser([file = std::string(path)](const kelpor::OpenDialog&) { return std::optional(file); });
}

}  // namespace

int main(int argc, char** argv) {
    kelpor::Application application(argc, argv);
    try {
        takeOpenFileFromEnvironment();
        kelpor::createWindows(application);
        application.run();
    } catch (const std::exception& error) {
        kelpor::reportError(error.what());
    }
    return 0;
}

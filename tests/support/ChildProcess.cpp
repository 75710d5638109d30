/*
 * Runs a shell command with its input, output and error text kept in files of a scratch folder
 * that is made on first use. runCommand writes the input, lets the shell redirect the three
 * streams and reads both results back. Each call reuses the names in, out and err, so calls must
 * not overlap.
 */
#include "tests/support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kelpor::testing {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scratch files of one test process, in one folder that goes when the
// process ends, so that test runs leave nothing behind.
class ScratchFolder {
public:
    // The process id keeps test programs running side by side apart.
    ScratchFolder() : path_(::testing::TempDir() + "kelpor-cli-" + std::to_string(::getpid())) {
        std::filesystem::create_directories(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        // With an error code remove_all reports failure without throwing, as a destructor must not
        // throw.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

std::string scratchPath(const std::string& name) {
    static const ScratchFolder folder;
    return folder.path() + "/" + name;
}

std::string writeScratchFile(const std::string& name, const std::string& text) {
    const std::string path = scratchPath(name);
    // The temporary stream is flushed and closed when this statement ends, before the path is
    // used.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

Outcome runCommand(const std::string& command, const std::string& input) {
    const std::string in = writeScratchFile("in", input), out = scratchPath("out"), err = scratchPath("err");
    const std::string redirected = command + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(redirected.c_str());
    // system() gives a wait status, which has to be unpacked: exit(3) gives 3.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

}  // namespace kelpor::testing

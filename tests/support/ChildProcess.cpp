#include "tests/support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

}  // namespace

std::string scratchPath(const std::string& name) {
    return ::testing::TempDir() + "kelpor-cli-" + std::to_string(::getpid()) + "-" + name;
}

std::string writeScratchFile(const std::string& name, const std::string& text) {
    const std::string path = scratchPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

Outcome runCommand(const std::string& command, const std::string& input) {
    const std::string in = writeScratchFile("in", input), out = scratchPath("out"), err = scratchPath("err");
    const std::string redirected = command + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(redirected.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

}  // namespace kelpor::testing

// What the GUI tests share: one application object per process, the four
// windows made afresh for every test, fixture files, and a file chooser
// that answers for the Open dialog.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "graph/Records.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

namespace kelpor::test {

Application& testApplication();

// Lets the event loop deliver what is waiting: shows, activations, paints.
void settle();

// A folder of fixture files, removed with the object.
class FixtureFolder {
public:
    FixtureFolder();
    ~FixtureFolder();
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;

    std::string write(const std::string& name, const std::string& text) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline constexpr const char* kPath3 = "p 3 2\na 1 2\na 2 3\n";

// The four windows as start-up makes them, every front-end global zero.
class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The Open dialog answers `path`, or cancels when there is none.
    void answerOpenWith(std::optional<std::string> path);
    // File > Open of a fixture file with this text.
    void openGraph(const std::string& text);
    // Show > Graph, and whatever the window system does in answer.
    void showView();

    // The dialog as the Open command set it up, from its last run.
    std::string lastFilter;
    std::string lastDefaultExt;
    bool lastHideReadOnly = false;

    FixtureFolder files;
    bool timerRanAtStart = false;
};

// Sets `matched` on both halves of the edge u-v (0-based).
void matchEdge(GraphData& graph, std::uint32_t u, std::uint32_t v);

}  // namespace kelpor::test

// The modal open-file dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/Forms.h"

namespace kelpor {

class OpenDialog {
public:
    explicit OpenDialog(Form& owner) : owner_(owner) {}

    // Entries "description|pattern|description|pattern|..."; the first is selected.
    void setFilter(const std::string& filter) { filter_ = filter; }
    const std::string& filter() const { return filter_; }
    // Given to a name that is chosen without an extension.
    void setDefaultExt(const std::string& extension) { defaultExt_ = extension; }
    const std::string& defaultExt() const { return defaultExt_; }
    void setHideReadOnly(bool hide) { hideReadOnly_ = hide; }
    bool hideReadOnly() const { return hideReadOnly_; }
    Form& owner() const { return owner_; }

    // Shows the dialog; true when the user confirmed a file.
    bool execute();
    // The full path of the confirmed file.
    const std::string& fileName() const { return fileName_; }

private:
    Form& owner_;
    std::string filter_;
    std::string defaultExt_;
    bool hideReadOnly_ = false;
    std::string fileName_;
};

// Who answers execute(): the path confirmed, or none when cancelled. The
// default shows the dialog; tests and scripted runs put their own in.
using FileChooser = std::function<std::optional<std::string>(const OpenDialog&)>;
// An empty chooser restores the dialog. Returns the previous one.
FileChooser setFileChooser(FileChooser chooser);

// The filter text as Qt's name filters, one per entry.
std::vector<std::string> nameFilters(const std::string& filter);

}  // namespace kelpor

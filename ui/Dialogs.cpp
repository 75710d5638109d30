/*
 * Turns an OpenDialog request into a chosen path by way of a replaceable chooser. execute calls
 * the current chooser, by default askWithDialog, which builds a QFileDialog from the request's
 * filter and extension. The chooser and the last folder are shared by all requests in the process.
 */
#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace kelpor {
namespace {

// Empty parts are kept, so descriptions and patterns stay paired: "a||b" gives "a", "" and "b",
// and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar = text.find(separator); bar != std::string::npos; bar = text.find(separator, start)) {
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Qt reads an entry's patterns from the parentheses that end its text.
std::string nameFilter(const std::string& description, std::string patterns) {
    std::replace(patterns.begin(), patterns.end(), ';', ' ');
    const std::string suffix = "(" + patterns + ")";
    if (description.ends_with(suffix)) return description;
    return description + " " + suffix;
}

// The folder of the last file confirmed, where the next dialog starts.
QString lastFolder;

std::optional<std::string> askWithDialog(const OpenDialog& request) {
    QFileDialog dialog(request.owner().window());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a name that does not exist, so a confirmed path is no proof that the
    // file is there.
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const std::string& entry : nameFilters(request.filter())) filters << QString::fromStdString(entry);
    dialog.setNameFilters(filters);
    // An empty filter text yields no entries, and front() needs at least one.
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt()));
    if (!lastFolder.isEmpty()) dialog.setDirectory(lastFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    lastFolder = QFileInfo(path).absolutePath();
    // The result is in the encoding the system uses for file names, ready for file functions, and
    // not necessarily UTF-8.
    return QFile::encodeName(path).toStdString();
}

FileChooser chooser = askWithDialog;

}  // namespace

std::vector<std::string> nameFilters(const std::string& filter) {
    std::vector<std::string> filters;
    const std::vector<std::string> parts = split(filter, '|');
    // A last part without a partner is dropped: "A|*.a|B" gives only the entry for A.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back(nameFilter(parts[i], parts[i + 1]));
    return filters;
}

bool OpenDialog::execute() {
    std::optional<std::string> chosen = chooser(*this);
    // Cancelling clears the name from an earlier call, so fileName() is empty after false.
    fileName_ = chosen.value_or(std::string());
    return chosen.has_value();
}

FileChooser setFileChooser(FileChooser next) {
    // Handing the returned chooser back to this function later reinstates it.
    FileChooser previous = std::move(chooser);
    chooser = next ? std::move(next) : FileChooser(askWithDialog);
    return previous;
}

}  // namespace kelpor

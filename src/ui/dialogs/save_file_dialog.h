#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qm::ui {

// Asks where to save a file, starting in `folder` with `name` filled in. The desktop's own dialog is asked for
// through the file-chooser portal when the session has one (a sandbox, a desktop whose look Qt cannot borrow);
// without a portal, or when it fails, Qt's dialog opens instead. `chosen` runs once with the path picked, never
// when the user cancels, and never after `parent` is gone.
void askSaveFile(QWidget *parent, const QString &title, const QString &folder, const QString &name,
                 std::function<void(const QString &path)> chosen);

}  // namespace qm::ui

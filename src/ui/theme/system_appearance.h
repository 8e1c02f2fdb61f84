#pragma once

#include "core/theme/theme_tokens.h"

#include <QObject>

#include <memory>

namespace qm::ui {

// The operating system's light/dark setting, followed while the application runs.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual core::theme::Brightness current() const = 0;

Q_SIGNALS:
    void changed(core::theme::Brightness brightness);
};

// The watcher of this platform: on Linux the desktop's appearance setting (the freedesktop settings portal, with
// the toolkit's own guess when no portal answers); on Windows the "AppsUseLightTheme" value of the user.
std::unique_ptr<SystemAppearance> createSystemAppearance();

// The toolkit's guess before anything else answers: its colour scheme where it has one, else whether the
// platform's own window colour is dark. Call before the application's palette is replaced.
core::theme::Brightness toolkitBrightness();

}  // namespace qm::ui

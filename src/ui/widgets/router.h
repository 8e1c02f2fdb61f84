#pragma once

#include "core/handle/process_handle.h"

#include <QHash>
#include <QList>
#include <QStackedWidget>
#include <QString>

#include <functional>

namespace qm::ui {

// The root navigator: a stack of screens, one per visited route. A screen is created when its route is entered
// and destroyed when it leaves the stack; only the top one is shown.
class Router : public QStackedWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget *(Router &router)>;
    // Wraps every created screen before it is shown (the desktop integration layer); identity when unset.
    using Wrapper = std::function<QWidget *(QWidget *screen)>;

    explicit Router(QWidget *parent = nullptr);

    void addRoute(const QString &path, ScreenFactory factory);
    void setWrapper(Wrapper wrapper);

    // Replaces the whole stack with the route's screen.
    void go(const QString &path);
    // Puts the route's screen on top of the stack.
    void push(const QString &path);
    // Drops the top screen; does nothing when it is the only one.
    void pop();
    bool canPop() const;

    // The path of the top screen, empty before the first go.
    QString location() const;
    // The top screen as its factory made it (not the wrapper around it).
    QWidget *currentScreen() const;

Q_SIGNALS:
    void locationChanged(const QString &path);

private:
    struct Entry {
        QString path;
        QWidget *screen = nullptr;  // as made by the factory
        QWidget *shown = nullptr;   // the screen or its wrapper; owned by the stacked widget
    };
    Entry make(const QString &path);
    void discard(Entry entry);

    QHash<QString, ScreenFactory> m_routes;
    Wrapper m_wrapper;
    QList<Entry> m_stack;
};

// The process-wide handle of the root navigator, installed by the root view; null when there is none.
using RootNavigatorKey = core::ProcessHandle<Router>;

RootNavigatorKey &rootNavigatorKey();

}  // namespace qm::ui

/*
 * Keeps a list of entries that mirrors the pages of the stacked widget. Every navigation builds a
 * screen with the route's factory, wraps it when a wrapper is set, and adds the result as a page.
 * Entries leaving the list have their page removed and deleted later. go replaces the list, push
 * appends, pop drops the top; each one ends by emitting the new top path.
 */
#include "ui/widgets/router.h"

#include "core/errors/errors.h"

namespace qm::ui {

Router::Router(QWidget *parent) : QStackedWidget(parent) {}

void Router::addRoute(const QString &path, ScreenFactory factory) {
    m_routes.insert(path, std::move(factory));
}

void Router::setWrapper(Wrapper wrapper) {
    m_wrapper = std::move(wrapper);
}

Router::Entry Router::make(const QString &path) {
    const auto it = m_routes.constFind(path);
    // An unknown path throws before any page is added, so the stack and the shown page stay as
    // they were.
    if (it == m_routes.constEnd())
        throw core::StateError(QStringLiteral("No route for the path"));
    Entry entry;
    entry.path = path;
    entry.screen = (*it)(*this);
    if (entry.screen == nullptr)
        entry.screen = new QWidget;  // an empty, zero-sized box
    entry.shown = m_wrapper ? m_wrapper(entry.screen) : entry.screen;
    addWidget(entry.shown);
    return entry;
}

void Router::discard(Entry entry) {
    removeWidget(entry.shown);
    // Deferred deletion lets a screen that asked for the navigation from one of its own handlers
    // finish that handler first.
    entry.shown->deleteLater();
}

void Router::go(const QString &path) {
    Entry entry = make(path);
    // The new page is made current before the old ones are discarded, so the stacked widget always
    // has a live current page; going to the current path builds a fresh screen and discards the
    // old one.
    setCurrentWidget(entry.shown);
    const QList<Entry> old = std::exchange(m_stack, {entry});
    for (const Entry &e : old)
        discard(e);
    emit locationChanged(path);
}

void Router::push(const QString &path) {
    Entry entry = make(path);
    m_stack.append(entry);
    setCurrentWidget(entry.shown);
    emit locationChanged(path);
}

void Router::pop() {
    if (!canPop())
        return;
    const Entry top = m_stack.takeLast();
    // The page below becomes current before the top page is removed.
    setCurrentWidget(m_stack.last().shown);
    discard(top);
    emit locationChanged(m_stack.last().path);
}

bool Router::canPop() const {
    return m_stack.size() > 1;
}

QString Router::location() const {
    return m_stack.isEmpty() ? QString() : m_stack.last().path;
}

QWidget *Router::currentScreen() const {
    return m_stack.isEmpty() ? nullptr : m_stack.last().screen;
}

RootNavigatorKey &rootNavigatorKey() {
    // Created on the first call and shared by every later caller.
    static RootNavigatorKey key;
    return key;
}

}  // namespace qm::ui

#pragma once

#include "app/display/html_sanitizer.h"
#include "domain/models/mail_detail.h"

#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QWebEnginePage;
class QWebEngineView;

namespace qm::ui::reading {

class MailPage;

// Our style under the mail's own: direction, padding, canvas, text colour and the client's font.
QString mailBaseStyle(Qt::LayoutDirection direction, const QColor &card);
// A page of the mail profile that loads `own` once and refuses every other navigation (links go to openLink).
QWebEnginePage *makeMailPage(const QUrl &own, QObject *parent);

// When to lay an HTML body out afresh as the pane's width changes: once the width has moved by more than a few
// pixels and then stayed put for a moment, so that dragging a window edge does not re-lay a long newsletter on
// every pixel.
class RelayoutRule : public QObject {
    Q_OBJECT
public:
    RelayoutRule(std::function<void()> relayout, QObject *parent = nullptr);

    void widthChanged(int width);
    int generation() const { return m_generation; }
    bool pending() const { return m_timer.isActive(); }

private:
    std::function<void()> m_relayout;
    std::optional<int> m_lastWidth;
    int m_pendingWidth = 0;
    int m_generation = 0;
    QTimer m_timer;
};

// One message's HTML body: a web view on the mail profile, as tall as its content so that the pane's column does
// the scrolling. No script of the message runs; what it may load is decided per page (see mail_web_engine.h).
// Link clicks go to openLink; every other navigation is refused.
class HtmlBodyView : public QWidget {
    Q_OBJECT
public:
    HtmlBodyView(const app::display::SanitizedHtml &mail, const QList<domain::InlinePart> &inlineParts,
                 bool remoteAllowed, Qt::LayoutDirection direction, QWidget *parent = nullptr);
    ~HtmlBodyView() override;

    QWebEngineView *webView() const { return m_view; }
    QUrl pageUrl() const { return m_url; }
    int generation() const { return m_rule.generation(); }
    // Whether the page has loaded and its height is known.
    bool isRendered() const { return m_rendered; }
    // The target of the link under the pointer, empty when none.
    const QString &hoveredLink() const { return m_hoveredLink; }

Q_SIGNALS:
    void rendered();
    // The page asked for something from the web that was refused because images are not shown.
    void remoteRefused();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void measure();
    void fit();
    void setContentHeight(int height);

    QUrl m_url;
    QWebEngineView *m_view = nullptr;
    MailPage *m_page = nullptr;
    RelayoutRule m_rule;
    bool m_rendered = false;
    QString m_hoveredLink;
};

}  // namespace qm::ui::reading

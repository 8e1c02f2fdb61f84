#include "ui/reading/html_body_view.h"

#include "app/display/email_html.h"
#include "core/theme/reading_tokens.h"
#include "ui/reading/mail_web_engine.h"
#include "ui/reading/open_link.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/content_text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

namespace qm::ui::reading {

namespace tokens = core::theme::reading;

// Refuses every navigation but the page's own first load; a clicked link goes to openLink instead.
class MailPage : public QWebEnginePage {
public:
    MailPage(QWebEngineProfile *profile, QUrl own, QObject *parent)
        : QWebEnginePage(profile, parent), m_own(std::move(own)) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (!m_loaded && isMainFrame && url == m_own) {
            m_loaded = true;
            return true;
        }
        if (type == NavigationTypeLinkClicked) {
            openLink(url);
        }
        return false;
    }

    // A link with a target opens a "window": a page that only catches the address it is sent to.
    QWebEnginePage *createWindow(WebWindowType) override;

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    QUrl m_own;
    bool m_loaded = false;
};

namespace {

class LinkCatcher : public QWebEnginePage {
public:
    LinkCatcher(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {
        // Made only for a click on a link with a target; it refuses every navigation, so a mailto link may
        // reach the check below whatever the engine thinks of the click.
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool) override {
        if (type == NavigationTypeLinkClicked || type == NavigationTypeTyped || type == NavigationTypeOther) {
            openLink(url);
        }
        deleteLater();
        return false;
    }
};

// Selecting and copying is all the context menu offers: no reload, no source, no saving the page.
class MailWebView : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(pageAction(QWebEnginePage::Copy));
        const QWebEngineContextMenuRequest *request = lastContextMenuRequest();
        if (request && request->linkUrl().isValid()) {
            menu->addAction(pageAction(QWebEnginePage::CopyLinkToClipboard));
        }
        menu->addAction(pageAction(QWebEnginePage::SelectAll));
        menu->popup(event->globalPos());
    }
};

}  // namespace

QWebEnginePage *MailPage::createWindow(WebWindowType) {
    return new LinkCatcher(profile(), this);
}

// Mail is written for a white page. The page sits on the card as a sheet of paper with rounded corners: on a
// light card the two are one, on a dark card the white reads as the sender's page rather than a hole.
QString mailBaseStyle(Qt::LayoutDirection direction, const QColor &card) {
    const QString font = QApplication::font().family();
    return QStringLiteral(
               "html{direction:%1;background:%2;color:%3;font-family:'%4';font-size:%5px;overflow-wrap:break-word}"
               "body{margin:0;padding:%6px;background:%7;border-radius:%8px}img{max-width:100%%}")
        .arg(direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"))
        .arg(card.name(), toQColor(tokens::htmlText).name(), QString(font).remove(u'\'').remove(u'<'))
        .arg(tokens::bodyFontPx)
        .arg(tokens::htmlPadding)
        .arg(toQColor(tokens::htmlCanvas).name())
        .arg(core::theme::tokens::radiusMd);
}

QWebEnginePage *makeMailPage(const QUrl &own, QObject *parent) {
    return new MailPage(mailProfile(), own, parent);
}

RelayoutRule::RelayoutRule(std::function<void()> relayout, QObject *parent)
    : QObject(parent), m_relayout(std::move(relayout)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(tokens::relayoutDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_lastWidth = m_pendingWidth;
        ++m_generation;
        m_relayout();
    });
}

void RelayoutRule::widthChanged(int width) {
    if (!m_lastWidth) {
        m_lastWidth = width;
        return;
    }
    if (std::abs(width - *m_lastWidth) > tokens::relayoutThresholdPx) {
        m_pendingWidth = width;
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

HtmlBodyView::HtmlBodyView(const app::display::SanitizedHtml &mail, const QList<domain::InlinePart> &inlineParts,
                           bool remoteAllowed, Qt::LayoutDirection direction, QWidget *parent)
    : QWidget(parent), m_rule([this] { measure(); }) {
    MailPageContent content;
    const QColor card = palette().color(QPalette::Base);
    content.html = app::display::mailPageHtml(mail, remoteAllowed, mailBaseStyle(direction, card)).toUtf8();
    content.inlineParts = inlineParts;
    content.remoteAllowed = remoteAllowed;
    content.remoteRefused = [self = QPointer<HtmlBodyView>(this)] {
        if (self) {
            Q_EMIT self->remoteRefused();
        }
    };
    m_url = MailPages::instance().add(std::move(content));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new MailWebView(this);
    m_page = new MailPage(mailProfile(), m_url, m_view);
    m_page->setBackgroundColor(card);
    m_view->setPage(m_page);
    m_view->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(m_view);
    setContentHeight(tokens::htmlInitialHeight);

    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool) { measure(); });
    // Where a link goes shows before the click, as in a plain-text body.
    connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        m_hoveredLink = url;
        if (url.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(QCursor::pos(), plainToolTip(url), m_view);
        }
    });
    // Pictures that arrive late, and a fresh layout at another width, change the page's height.
    connect(m_page, &QWebEnginePage::contentsSizeChanged, this, [this] { fit(); });
    m_page->load(m_url);
}

HtmlBodyView::~HtmlBodyView() {
    // The page goes before its content, so no request of it finds the content missing.
    delete m_view;
    MailPages::instance().remove(m_url);
}

void HtmlBodyView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_rule.widthChanged(width());
}

void HtmlBodyView::measure() {
    // The page's contents size is at least the view's height, so a fresh layout starts from a low view and grows
    // with the contents size to the document's height at the new width. The engine reports sizes late and not
    // always with a signal: look again a few times after a load or a new layout.
    if (m_rendered) {
        setContentHeight(tokens::htmlInitialHeight);
        // At another width the page may fit unscaled again.
        m_page->setZoomFactor(1.0);
    }
    fit();
    for (const int delay : {100, 400, 1200}) {
        QTimer::singleShot(delay, this, [this] { fit(); });
    }
    if (!m_rendered) {
        m_rendered = true;
        Q_EMIT rendered();
    }
}

void HtmlBodyView::fit() {
    // A page laid out wider than the view (a 600-pixel newsletter in a narrow pane) is scaled down to fit, as
    // far as it stays readable; the view shows no scroll bars, so what is wider would be cut off.
    const qreal contentWidth = m_page->contentsSize().width();
    const int viewWidth = m_view->width();
    if (viewWidth > 0 && contentWidth > viewWidth + 1) {
        const qreal zoom = std::max(tokens::htmlMinZoom, m_page->zoomFactor() * viewWidth / contentWidth);
        if (zoom < m_page->zoomFactor() - 0.01) {
            m_page->setZoomFactor(zoom);
        }
    }
    const int height = int(std::ceil(m_page->contentsSize().height()));
    if (height > m_view->height()) {
        setContentHeight(height);
    }
}

void HtmlBodyView::setContentHeight(int height) {
    m_view->setFixedHeight(std::clamp(height, 1, tokens::htmlMaxHeight));
    setFixedHeight(m_view->height());
}

}  // namespace qm::ui::reading

#pragma once

#include "app/display/html_sanitizer.h"
#include "app/inbox/inbox_cells.h"
#include "core/graph/graph.h"
#include "domain/models/mail_detail.h"
#include "ui/reading/message_print.h"

#include <QFrame>

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::ui::reading {

class ElidedLabel;
class HtmlBodyView;

// One opened message: header (sender, address, recipients, date), Reply / Reply all / Forward, attachment chips,
// the banner offering hidden images, and the body in the mail's own direction. A click on the header asks to
// collapse the entry.
class MessageView : public QFrame {
    Q_OBJECT
public:
    MessageView(graph::Graph &graph, app::OpenedMessage opened, QWidget *parent = nullptr);

    const domain::MailDetail &detail() const { return m_detail; }
    bool showsImages() const { return m_showImages; }
    // The reading direction of the body (the mail's own).
    Qt::LayoutDirection bodyDirection() const { return m_direction; }
    // The HTML body, or null for a plain-text message.
    HtmlBodyView *htmlBody() const { return m_html; }
    // Shows remote images in this view (what the banner's button does).
    void showImages();
    void retranslate();

    // The message's actions, also reached by the mail window's keys.
    void reply(bool all);
    void forward();
    void print();
    void saveAsPdf();
    // The message as this view shows it, for paper.
    PrintedMessage printed() const;

Q_SIGNALS:
    void collapseRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildActions();
    QWidget *buildAttachments();
    QWidget *buildBanner();
    void buildBody();

    graph::Graph &m_graph;
    domain::MailDetail m_detail;
    Qt::LayoutDirection m_direction;
    bool m_showImages = false;
    std::shared_ptr<const app::display::SanitizedHtml> m_page;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_date = nullptr;
    ElidedLabel *m_to = nullptr;
    ElidedLabel *m_cc = nullptr;
    QPushButton *m_reply = nullptr;
    QPushButton *m_replyAll = nullptr;
    QPushButton *m_forward = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_pdf = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QPushButton *m_bannerButton = nullptr;
    QWidget *m_body = nullptr;
    HtmlBodyView *m_html = nullptr;
    QPoint m_pressAt;
};

// The "To: a, b" line: caption, ": " and the persons' labels joined by ", ".
QString peopleLine(const QString &caption, const QList<domain::MailPerson> &people);

}  // namespace qm::ui::reading

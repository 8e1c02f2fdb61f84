/*
 * A plain-text QTextEdit for the composer body that passes any local files in a drop or paste to a
 * handler its owner sets, and inserts only the plain text of anything else.
 */
#include "ui/compose/compose_body.h"

#include <QMimeData>
#include <QUrl>

namespace qm::ui {

ComposeBody::ComposeBody(QWidget *parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("composeBody"));
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
}

QStringList ComposeBody::localFiles(const QMimeData *data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    return files;
}

bool ComposeBody::canInsertFromMimeData(const QMimeData *source) const {
    // A drag that carries local files is accepted whenever a handler is set, even if the base
    // class would refuse it.
    return (m_files && !localFiles(source).isEmpty()) || QTextEdit::canInsertFromMimeData(source);
}

void ComposeBody::insertFromMimeData(const QMimeData *source) {
    const QStringList files = localFiles(source);
    // Files go to the handler and nothing is typed in. Without a handler, files are treated like
    // any other source.
    if (m_files && !files.isEmpty()) {
        m_files(files);
        return;
    }
    // Plain text only, whatever the source offered.
    if (source->hasText()) {
        insertPlainText(source->text());
    }
}

}  // namespace qm::ui

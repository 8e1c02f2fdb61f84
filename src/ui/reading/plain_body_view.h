#pragma once

#include <QLabel>
#include <QTextEdit>

namespace qm::ui::reading {

// A plain-text body: read-only, selectable, in the mail's direction and aligned to its leading side (each
// paragraph in its own direction), as tall as its text so that the pane's column does the scrolling. Web and mail
// addresses in it are links: hovering one shows where it goes, a click goes through openLink like a link in an
// HTML mail. A long text opens progressively: its first screenfuls at once, the rest in chunks from the event
// loop, so that the window answers (and scrolls) while a multi-megabyte body is laid out.
class PlainBodyView : public QTextEdit {
    Q_OBJECT
public:
    PlainBodyView(const QString &text, Qt::LayoutDirection direction, QWidget *parent = nullptr);

    // Characters shown at once and added per turn of the event loop; chunks end after a line break when one is
    // near.
    static constexpr qsizetype firstPart = 32 * 1024;
    static constexpr qsizetype chunkSize = 64 * 1024;

    // Whether the whole text is in.
    bool isComplete() const { return m_restAt >= m_rest.size(); }

Q_SIGNALS:
    // The last chunk is in.
    void completed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Directions of the paragraphs that start from `from` up to `to`.
    void setParagraphDirections(QTextDocument *document, int from, int to);
    void fitHeight();
    void markLinks(QTextDocument *document, const QString &text, int offset);
    void appendChunk();

    Qt::LayoutDirection m_direction;
    QString m_rest;  // the text not shown yet, from m_restAt on
    qsizetype m_restAt = 0;
    QString m_pressedLink;
    QPoint m_pressAt;
};

// A selectable label cut to at most `lines` lines, the last one ending in an ellipsis when the text is longer.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(int lines, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_text; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    int m_lines;
    QString m_text;
};

}  // namespace qm::ui::reading

#pragma once

#include <QLabel>
#include <QTextEdit>

namespace qm::ui::reading {

// A plain-text body: read-only, selectable, in the mail's direction and aligned to its leading side (each
// paragraph in its own direction), as tall as its text so that the pane's column does the scrolling. Web and mail
// addresses in it are links: hovering one shows where it goes, a click goes through openLink like a link in an
// HTML mail.
class PlainBodyView : public QTextEdit {
    Q_OBJECT
public:
    PlainBodyView(const QString &text, Qt::LayoutDirection direction, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setParagraphDirections(Qt::LayoutDirection direction);
    void fitHeight();
    void markLinks();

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

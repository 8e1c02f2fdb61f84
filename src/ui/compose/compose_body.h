#pragma once

#include <QStringList>
#include <QTextEdit>

#include <functional>

namespace qm::ui {

// The composer's body: plain text only, no scroll bar of its own (it grows with its content inside the
// composer's scroll area), and files dropped or pasted onto it are attached instead of inserted as links.
class ComposeBody : public QTextEdit {
    Q_OBJECT
public:
    explicit ComposeBody(QWidget *parent = nullptr);

    // Room around the text inside the field, mirrored with the layout direction.
    void setPadding(int horizontal, int vertical) { setViewportMargins(horizontal, vertical, horizontal, vertical); }
    QMargins padding() const { return viewportMargins(); }

    void setFileHandler(std::function<void(const QStringList &)> handler) { m_files = std::move(handler); }

    // The local files a drag or a paste carries; empty when it carries none.
    static QStringList localFiles(const QMimeData *data);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    std::function<void(const QStringList &)> m_files;
};

}  // namespace qm::ui

#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_folder.h"
#include "domain/models/mail_thread.h"
#include "ui/dialogs/settings_popup.h"

#include <QList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace qm::ui::inbox {

// "Move to…": the folders of one account under a filter field. Typing filters, the arrows move in the list
// (also from the field), Enter picks, Escape or a click outside cancels.
class MoveDialog : public SettingsPopup {
    Q_OBJECT
public:
    MoveDialog(graph::Graph &graph, QList<domain::MailThread> threads, QString account, QWidget *parent);

    QLineEdit *filterField() const { return m_filter; }
    QListWidget *folderList() const { return m_list; }
    // Shows these folders (the account's, once loaded); the one every conversation already sits in is left out.
    void setFolders(const QList<domain::MailFolder> &folders);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter();
    void pick();

    graph::Graph &m_graph;
    QList<domain::MailThread> m_threads;
    QList<domain::MailFolder> m_folders;
    QLineEdit *m_filter;
    QListWidget *m_list;
    QLabel *m_empty;
};

// Offers to move the conversations: the dialog over `parent`'s window, with the folders of their account; a pick
// moves them with the undo notice. Conversations of several accounts get a notice that says so, and nothing moves:
// folders belong to one account, and half a move would be harder to follow than none.
void moveToFolder(graph::Graph &graph, QWidget *parent, QList<domain::MailThread> threads);

}  // namespace qm::ui::inbox

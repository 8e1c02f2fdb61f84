#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

namespace qm::desktop {

// One running client per user: two would watch every account twice and notify twice. The first start holds a
// lock file and listens on a local socket; a later start hands its arguments over and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Empty folder: the user's runtime folder (temporary folder where there is none).
    explicit SingleInstance(QString folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one that runs; it then listens for later starts. False when another one
    // runs: it has been given `arguments` (or, still starting, could not take them) and this process should end.
    bool claim(const QStringList &arguments);

    QString socketName() const;

Q_SIGNALS:
    // A later start handed over its arguments.
    void activated(const QStringList &arguments);

private:
    void accept();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

}  // namespace qm::desktop

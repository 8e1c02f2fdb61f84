/*
 * Decides whether a local copy of mail is kept, and opens the store for it. The flag is read from
 * the preferences and defaults to on. Turning it off writes the preference and changes state, so
 * the store cell drops its connection, and then deletes the files. The store cell is null while
 * the flag is off or when opening fails.
 */
#include "app/state/store_cells.h"

#include "app/state/service_cells.h"
#include "core/logging/app_logger.h"

#include <QFileInfo>

#include <exception>

namespace qm::app {

namespace {

const core::AppLogger log{QStringLiteral("Store")};

}  // namespace

QString mailStorePath(graph::Graph &graph) {
    const auto preferences = graph.read(preferenceStoreProvider);
    // The store sits in a store folder beside the preferences file, so each profile gets its own.
    return QFileInfo(preferences->filePath()).absolutePath() + QStringLiteral("/store/mail.sqlite");
}

bool KeepMailCopyController::build(graph::Ref ref) {
    const auto preferences = ref.read(preferenceStoreProvider);
    try {
        // A missing key reads as 1, so the copy is on, and any nonzero stored value also counts as
        // on.
        return preferences->getInt(key).value_or(1) != 0;
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Could not read whether mail is kept"), error);
        return true;
    }
}

void KeepMailCopyController::set(bool keep) {
    // An unchanged value writes nothing and deletes nothing.
    if (keep == state())
        return;
    read(preferenceStoreProvider)->setInt(key, keep ? 1 : 0);
    setState(keep);
    if (!keep) {
        // The store cell let go of its connection when the state changed; now the files can go.
        const QString path = mailStorePath(graph());
        try {
            data::store::MailStore::remove(path);
        } catch (const std::exception &error) {
            log.error(QStringLiteral("Could not delete the mail kept on this computer"), error);
        }
    }
}

const graph::ControllerCell<KeepMailCopyController> keepMailCopyProvider;

const graph::StateCell<std::shared_ptr<data::store::MailStore>> mailStoreProvider{
    [](graph::Ref ref) -> std::shared_ptr<data::store::MailStore> {
        if (!ref.watch(keepMailCopyProvider))
            return nullptr;
        try {
            return std::shared_ptr<data::store::MailStore>(data::store::MailStore::open(mailStorePath(ref.graph())));
        } catch (const std::exception &error) {
            log.error(QStringLiteral("Could not open the mail kept on this computer"), error);
            return nullptr;
        }
    }};

}  // namespace qm::app

/*
 * Loads files picked for a draft in two passes: each path is first checked and sized against the
 * room left under the attachments limit, then the files that fit are read together on a
 * QtConcurrent worker and matched back by index. Skipped and unreadable files only set flags in
 * the result.
 */
#include "ui/compose/attachment_loader.h"

#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "ui/compose/compose_rules.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <optional>
#include <vector>

namespace qm::ui {

namespace {

struct PlannedFile {
    QString path;
    QString name;
    qint64 size = 0;
};

// Runs on the worker: touches nothing but the files. A file that grew since its size was checked is not taken,
// as it might no longer fit.
std::vector<std::optional<QByteArray>> readAll(const std::vector<PlannedFile> &files) {
    std::vector<std::optional<QByteArray>> contents;
    contents.reserve(files.size());
    for (const PlannedFile &file : files) {
        QFile device(file.path);
        if (!device.open(QIODevice::ReadOnly)) {
            contents.emplace_back();
            continue;
        }
        // Asking for one byte past the checked size reveals growth: a file checked at 100 bytes
        // that now holds 150 yields 101, so it is dropped instead of truncated.
        QByteArray bytes = device.read(file.size + 1);
        if (bytes.size() > file.size || device.error() != QFileDevice::NoError) {
            contents.emplace_back();
            continue;
        }
        contents.emplace_back(std::move(bytes));
    }
    return contents;
}

}  // namespace

QCoro::Task<LoadedAttachments> loadAttachments(QStringList paths, qint64 attached) {
    LoadedAttachments result;
    std::vector<PlannedFile> planned;
    qint64 total = attached;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile()) {
            result.failed = true;
            continue;
        }
        const qint64 size = info.size();
        // Comparing against the room left avoids overflow in total plus size; with 4 bytes
        // attached under a 10-byte limit, a 7-byte file is left out, since 7 > 6.
        if (size > compose_rules::attachmentsLimit - total) {
            result.overLimit = true;
            continue;
        }
        total += size;
        planned.push_back({path, info.fileName(), size});
    }
    if (!planned.empty()) {
        auto reading = QtConcurrent::run([planned] { return readAll(planned); });
        // The contents list has one entry per planned file, in the same order, so index i pairs
        // each file with its read.
        std::vector<std::optional<QByteArray>> contents = co_await reading;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            if (!contents[i]) {
                result.failed = true;
                continue;
            }
            result.attachments.append({planned[i].name, std::make_shared<const QByteArray>(std::move(*contents[i]))});
        }
    }
    if (result.failed) {
        core::AppLogger(QStringLiteral("Compose"))
            .error(QStringLiteral("Could not pick files"), core::IoError(QStringLiteral("unreadable file")));
    }
    co_return result;
}

}  // namespace qm::ui

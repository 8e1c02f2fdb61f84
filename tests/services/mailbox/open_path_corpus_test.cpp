// The open path over every message of the reading corpora: what it shows (both texts, every file with its
// size, the inline parts) must stay what tests/data/mime/open_path_expected.txt recorded, whatever is done to
// make it faster. A deliberate change of what a message shows rewrites that file's line.

#include "open_digest.h"
#include "services/mailbox/detail_reader.h"

#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

namespace {

using namespace qm;

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(OpenPathCorpus, EveryMessageShowsWhatItShowedBefore) {
    const QHash<QString, QString> roots = {
        {QStringLiteral("corpus"), QStringLiteral(QM_SOURCE_DIR "/tests/data/mime/corpus")},
        {QStringLiteral("enmime"), QStringLiteral(QM_PUBLIC_MIME_CORPUS)},
    };
    const QByteArray expected = readFile(QStringLiteral(QM_SOURCE_DIR "/tests/data/mime/open_path_expected.txt"));
    ASSERT_FALSE(expected.isEmpty());
    int rows = 0;
    for (const QByteArray &line : expected.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype space = line.indexOf(' ');
        const QString file = QString::fromUtf8(line.first(space));
        SCOPED_TRACE(file.toStdString());
        const qsizetype slash = file.indexOf(u'/');
        const QByteArray raw = readFile(roots.value(file.first(slash)) + file.sliced(slash));
        ASSERT_FALSE(raw.isEmpty()) << "missing (scripts/setup --tests installs the public corpus)";
        const domain::MailDetail detail = services::detailFromMessage(raw, {});
        EXPECT_EQ(services::testing::openDigest(detail).toStdString(), line.sliced(space + 1).toStdString());
        ++rows;
    }
    EXPECT_GE(rows, 80);
}

}  // namespace

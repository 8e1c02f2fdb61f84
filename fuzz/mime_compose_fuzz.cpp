// Composer with arbitrary texts: the result must parse back to the same subject, body and file names, and
// nothing in the input may add a header.

#include "data/mime/encoded_words.h"
#include "data/mime/mime_composer.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace qm::data::mime;
using qm::domain::ComposeDraft;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList fields = text.split(u'\x1f');  // subject, body, file name, address
    ComposeDraft draft;
    draft.subject = fields.value(0);
    draft.body = fields.value(1);
    const QString fileName = fields.value(2, QStringLiteral("a.bin"));
    draft.attachments = {{fileName, std::make_shared<const QByteArray>(fields.value(1).toUtf8())}};
    draft.to = {fields.value(3, QStringLiteral("to@example.com"))};

    quint64 state = 42;
    const ComposeContext context{QDateTime::currentDateTime(),
                                 [&state] { return state = state * 6364136223846793005ULL + 1; }};
    const QByteArray raw = mimeComposer.compose(draft, QStringLiteral("me@example.com"), QString(), context).render();
    const MimeMessage message = MimeParser::parse(raw);

    // Exactly the composer's own headers at the top: From, To, Date, Message-Id, Subject, MIME-Version,
    // Content-Type.
    if (message.headers().fields().size() != 7) {
        std::abort();
    }
    QString subject = draft.subject;
    subject.replace(u'\r', u' ').replace(u'\n', u' ');
    // Blanks at either end of a header value are not significant.
    if (message.headers().text("Subject").value_or(QString()).trimmed() != subject.trimmed()) {
        std::abort();
    }
    const auto attachments = MimeTextReader::attachments(message);
    if (attachments.size() != 1 || attachments[0].fileName != fileName ||
        MimeTextReader::contentBytes(*message.findPart(attachments[0].fetchId)) != fields.value(1).toUtf8()) {
        std::abort();
    }
    return 0;
}

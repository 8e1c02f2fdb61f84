#include "app/display/mail_links.h"

#include <QStringList>
#include <QUrlQuery>

namespace qm::app::display {

namespace {

bool isSafeMailtoField(const QString &name) {
    static const QStringList kSafe{QStringLiteral("to"),      QStringLiteral("cc"),   QStringLiteral("bcc"),
                                   QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("in-reply-to")};
    return kSafe.contains(name.toLower());
}

QUrl withSafeMailtoFields(const QUrl &url) {
    const QUrlQuery query(url);
    QUrlQuery kept;
    for (const auto &item : query.queryItems(QUrl::FullyEncoded)) {
        const QString name = QUrl::fromPercentEncoding(item.first.toUtf8());
        if (isSafeMailtoField(name)) {
            kept.addQueryItem(item.first, item.second);
        }
    }
    QUrl out = url;
    // A null query removes the "?" as well.
    out.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return out;
}

}  // namespace

std::optional<QUrl> launchableLink(const QUrl &url) {
    if (!url.isValid() || url.isRelative()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        return url;
    }
    if (scheme == u"mailto") {
        return withSafeMailtoFields(url);
    }
    return std::nullopt;
}

}  // namespace qm::app::display

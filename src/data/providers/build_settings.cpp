/*
 * Turns the build configuration's string views into Qt strings, decoding each as UTF-8, and
 * normalizes the list of update hosts.
 */
#include "data/providers/build_settings.h"

#include "core/config/build_config.h"

namespace qm::data::providers {

namespace {

// A string_view need not end in a null character, so its length is passed explicitly.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

QString BuildSettings::productVersion() {
    return fromView(config::productVersion);
}
QString BuildSettings::registryBaseUrl() {
    return fromView(config::registryBaseUrl);
}
QString BuildSettings::webDomain() {
    return fromView(config::webDomain);
}
QString BuildSettings::extraCaFile() {
    return fromView(config::extraCaFile);
}

QStringList BuildSettings::updateHosts() {
    QStringList hosts;
    for (const auto host : config::trustedUpdateHosts) {
        // " Example.ORG " becomes "example.org"; entries that are blank after trimming are
        // dropped.
        const QString h = fromView(host).trimmed().toLower();
        if (!h.isEmpty()) {
            hosts.append(h);
        }
    }
    return hosts;
}

}  // namespace qm::data::providers

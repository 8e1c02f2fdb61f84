#pragma once

#include <QString>
#include <QStringList>

namespace qm::data::providers {

// The build's configuration (core/config/build_config.h) as Qt values: the only place that reads it here.
struct BuildSettings {
    static QString productVersion();
    static QString registryBaseUrl();
    static QString webDomain();
    // Hosts the configuration adds for installer downloads.
    static QStringList updateHosts();
    // Empty in release builds.
    static QString extraCaFile();
};

}  // namespace qm::data::providers

#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace qm::app::display {

// A link written out in a plain-text body.
struct TextLink {
    qsizetype start = 0;
    qsizetype length = 0;
    QString href;

    friend bool operator==(const TextLink &, const TextLink &) = default;
};

// The http, https and mailto addresses in `text`, where a reader would see them end: trailing sentence
// punctuation and a closing bracket that no opening one inside the address matches stay outside. Other schemes
// stay text. Linear in the text.
QList<TextLink> findTextLinks(QStringView text);

}  // namespace qm::app::display

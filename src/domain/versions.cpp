#include "domain/versions.h"

#include <QStringList>

#include <limits>

namespace qm::domain {

namespace {

// A decimal integer with an optional sign, nothing else; anything else (or an overflow) counts as 0.
qint64 pieceValue(QStringView piece) {
    piece = piece.trimmed();
    bool negative = false;
    if (!piece.isEmpty() && (piece.front() == u'+' || piece.front() == u'-')) {
        negative = piece.front() == u'-';
        piece = piece.mid(1);
    }
    if (piece.isEmpty()) {
        return 0;
    }
    qint64 value = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9') {
            return 0;
        }
        // Once value exceeds (max - 9) / 10, another digit could push value * 10 + 9 past qint64,
        // so the whole piece reads as 0 rather than wrapping.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10) {
            return 0;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

}  // namespace

std::array<qint64, 3> Versions::triple(const QString &version) {
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    // With no '+' the whole string is kept; "1.2+3+4" keeps "1.2".
    const QStringView core = QStringView(version).left(plus < 0 ? version.size() : plus);
    std::array<qint64, 3> numbers{0, 0, 0};
    qsizetype i = 0;
    for (const QStringView piece : core.split(QLatin1Char('.'))) {
        if (i == 3) {
            break;
        }
        numbers[size_t(i++)] = pieceValue(piece);
    }
    return numbers;
}

int Versions::compare(const QString &a, const QString &b) {
    const auto x = triple(a);
    const auto y = triple(b);
    for (size_t i = 0; i < 3; ++i) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace qm::domain

#pragma once

#include <QString>

#include <array>

namespace qm::domain {

// Release versions compared as three integers: "0.7.5+14" reads as 0, 7, 5 (build metadata dropped), "1.2" as
// 1, 2, 0, and a piece that is not an integer ("3-beta") as 0.
class Versions {
public:
    // Negative when a is older than b, positive when newer, 0 when the triples are equal.
    static int compare(const QString &a, const QString &b);
    static std::array<qint64, 3> triple(const QString &version);
};

}  // namespace qm::domain

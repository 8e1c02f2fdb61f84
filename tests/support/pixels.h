#pragma once

#include <QColor>
#include <QImage>

namespace qm::test {

// The colour of the most opaque pixel of a picture: an icon's ink, where antialiasing leaves it whole.
inline QColor inkOf(const QImage &image) {
    QColor best = Qt::transparent;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > best.alpha())
                best = pixel;
        }
    }
    return best;
}

}  // namespace qm::test

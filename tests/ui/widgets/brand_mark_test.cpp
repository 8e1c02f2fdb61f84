#include "ui/widgets/brand_mark.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Colour distance in 0-255 units per channel, ignoring alpha.
int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(BrandMark, RoundedGradientSquareWithEnvelopeAndShadowBelow) {
    // A mark of 100 at (50, 50) on a transparent canvas.
    QImage canvas(200, 220, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        qm::ui::paintBrandMark(painter, QPointF(50, 50), 100);
    }
    struct Probe {
        const char *what;
        QPoint at;
        QColor colour;  // invalid: only the alpha bound below applies
        int maxAlpha;
    };
    const Probe probes[] = {
        {"top-left of the gradient", {60, 62}, QColor(0x4F, 0x46, 0xE5), 255},
        {"bottom-right of the gradient", {140, 138}, QColor(0x06, 0xB6, 0xD4), 255},
        {"envelope body under the flap", {100, 112}, QColor(Qt::white), 255},
        {"the flap's cut shows the gradient", {100, 99}, QColor(0x2B, 0x7E, 0xDC), 255},
        // The corner radius is 28: a point 4 px in from the corner lies outside the rounded square.
        {"rounded corner left open", {53, 53}, QColor(), 60},
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.what);
        const QColor seen = canvas.pixelColor(p.at);
        if (p.colour.isValid()) {
            EXPECT_EQ(seen.alpha(), 255);
            EXPECT_LT(distance(seen, p.colour), 40) << seen.name().toStdString();
        }
        EXPECT_LE(seen.alpha(), p.maxAlpha);
    }
    // The shadow falls downwards: below the square it is stronger than the same distance above it.
    const int below = canvas.pixelColor(100, 156).alpha();
    const int above = canvas.pixelColor(100, 44).alpha();
    EXPECT_GT(below, 0);
    EXPECT_GT(below, above);
    EXPECT_LE(below, int(0.35 * 255) + 1);
}

}  // namespace

#pragma once

// Screenshot tests: a private Xvfb for the program, where the pictures go, and the check that one shows
// something. Header-only, for programs that link the widgets.

#include "app/shell/ui_language.h"
#include "l10n/language.h"
#include "support/xvfb.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string>

namespace qm::test {

// The looks every screenshot test draws: English with the light theme, Arabic with the dark one.
struct Look {
    const char *name;
    l10n::Language language;
    core::theme::Brightness brightness;
};
inline constexpr Look kLooks[] = {{"en-light", l10n::Language::en, core::theme::Brightness::light},
                                  {"ar-dark", l10n::Language::ar, core::theme::Brightness::dark}};

// The file a screenshot named `name` is written to: screenshots/ beside the test program.
inline QString shotPath(const QString &name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Something was drawn: many colours, and no single colour covering almost everything.
inline void expectNotBlank(const QImage &image) {
    ASSERT_FALSE(image.isNull());
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            ++counts[image.pixel(x, y)];
        }
    }
    const int samples = ((image.height() + 1) / 2) * ((image.width() + 1) / 2);
    int largest = 0;
    for (const int n : counts) {
        largest = std::max(largest, n);
    }
    EXPECT_GT(counts.size(), 50);
    EXPECT_LT(largest, samples * 97 / 100);
}

// The UI language (mirrored for Arabic) and the look the next screens are built with.
inline void applyLook(graph::Graph &graph, l10n::Language language, core::theme::Brightness brightness) {
    graph.controller(app::uiLanguageProvider).set(language);
    QApplication::setLayoutDirection(l10n::isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
    ui::AppTheme::of(brightness).apply(*qApp);
}

// main() of a screenshot program: the tests run in a QApplication on a private Xvfb.
inline int runOnXvfb(int argc, char **argv) {
    Xvfb xvfb;
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}

}  // namespace qm::test

#include <QApplication>

#include <gtest/gtest.h>

// The main() of every widget test program: widgets need a QApplication, on the offscreen platform unless the
// test session chose another.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

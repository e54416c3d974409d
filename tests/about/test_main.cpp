// The about box and update check tests run with a QApplication on the offscreen platform:
// the box is a widget, and the runs hand their database work to this (the GUI) thread.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

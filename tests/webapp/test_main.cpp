// The web application's tests run with a QCoreApplication: database drivers are plugins, and
// the threaded tests hand work to this (the GUI) thread's event loop.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

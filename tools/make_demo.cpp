// rxwi_make_demo <remontix-folder> [generated-jobs]: makes a demo Remontix folder whose
// rmntx.mdb is an SQLite database the server can serve.
#include "demo_database.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>
#include <stdexcept>

// Reads the folder and an optional job count (300 when omitted), then writes rmntx.mdb in that
// folder. It exits with 2 on bad usage and 1 on failure.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool countOk = true;
    // countOk stays true when no count is given; a count such as "3x" sets it false.
    const int jobs = args.size() > 2 ? args[2].toInt(&countOk) : 300;
    if (args.size() < 2 || args.size() > 3 || !countOk || jobs < 0) {
        std::fprintf(stderr, "usage: rxwi_make_demo <remontix-folder> [generated-jobs]\n");
        return 2;
    }
    const QString folder = args[1];
    const QString path = QDir(folder).filePath(QStringLiteral("rmntx.mdb"));
    try {
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error("Cannot create folder " + folder.toStdString());
        }
        rxwi::MakeDemoDatabase(path, jobs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rxwi_make_demo: %s\n", e.what());
        return 1;
    }
    // The total adds the six fixed Dvc rows to the generated jobs.
    std::printf("%s: %d repair jobs\n", qPrintable(QDir::toNativeSeparators(path)), jobs + 6);
    return 0;
}

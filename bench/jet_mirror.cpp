// How long the server takes to open a large Access database and to build the repair list on
// it, as ratios against mdb-export writing the same six tables as CSV.
//
//   rxwi_bench_jet_mirror [file.mdb] [runs]
//
// The file defaults to the 20,000-job fixture; each figure is the median of the runs.
#include "webapp/frm_dm.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

using Seconds = std::chrono::duration<double>;

const char* const kTables[] = {"Dvc", "DvcTp", "Brnd", "DvcSts", "Usr", "DBInfo"};

class DirectCaller : public rxwi::SyncCaller {
  public:
    void SyncCall(const std::function<void()>& proc) override { proc(); }
};

double MedianSeconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(Seconds(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void MdbExportTables(const QString& path) {
    for (const char* table : kTables) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("mdb-export"), {path, QString::fromLatin1(table)});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            throw std::runtime_error("mdb-export failed on table " + std::string(table));
        }
    }
}

// A copy whose modification time lies in the past, so that the server takes it as settled
// and reads it once, as it does a database nobody is writing.
QString SettledCopy(const QTemporaryDir& folder, const QString& source) {
    const QString path = folder.filePath(QStringLiteral("rmntx.mdb"));
    if (!QFile::copy(source, path)) {
        throw std::runtime_error("cannot copy " + source.toStdString());
    }
    const std::filesystem::path file(path.toStdString());
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
    return path;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(RXWI_FIXTURES_DIR "/remontix-jet4-20k.mdb");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        QTemporaryDir folder;
        const QString path = SettledCopy(folder, source);
        rxwi::TDM dm;
        DirectCaller caller;
        int rows = 0;

        const double reference = MedianSeconds(runs, [&] { MdbExportTables(path); });
        const double open = MedianSeconds(runs, [&] { dm.ConnectDatabase(path); });
        const double list = MedianSeconds(runs, [&] {
            rows = dm.RunDbOperation(caller, rxwi::dboRepairListRows, QString())
                       .toString()
                       .count(QStringLiteral("<tr>"));
        });

        std::printf("file: %s, %d runs, medians\n", qPrintable(source), runs);
        std::printf("mdb-export of the six tables (reference): %.3f s\n", reference);
        std::printf("open and mirror: %.3f s = %.2f x reference\n", open, open / reference);
        std::printf("repair list (%d rows): %.3f s = %.2f x reference\n", rows, list,
                    list / reference);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

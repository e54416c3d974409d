// How long the server takes to answer one repair list page, against the sqlite3 command running
// the same query over the same database file.
//
//   rxwi_bench_repair_list <rmntx.mdb> [runs]
//
// The page is asked of the dispatcher directly (WebMode 2, a logged-in session, the shipped
// template), on this thread with the database work run in place, so the figure is the server's
// own time without TLS. Each figure is the median of the runs. Prints key=value pairs.
#include "storage/embedded_content.h"
#include "webapp/dispatcher.h"
#include "webapp/frm_dm.h"
#include "zelta_streams_storage.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// The repair list query of the data module, as the sqlite3 command gets it.
const char kRepairListSql[] =
    "SELECT Dvc.N, DvcTp.DvcTpNm, Brnd.BrndNm, Dvc.DmgNm, Dvc.FDmgNm, DvcSts.StsNm, Dvc.DvcID, "
    "Dvc.Dt\n"
    "FROM DvcSts RIGHT JOIN (Brnd RIGHT JOIN (DvcTp RIGHT JOIN Dvc ON DvcTp.DvcTpID = Dvc.DvcTp) "
    "ON Brnd.BrndID = Dvc.Brnd) ON DvcSts.StsID = Dvc.LSts\n"
    "ORDER BY Dvc.Dt DESC;";

class DirectCaller : public rxwi::SyncCaller {
  public:
    void SyncCall(const std::function<void()>& proc) override { proc(); }
};

double MedianSeconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void RunSqlite3(const QString& path) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("sqlite3"), {path, QString::fromLatin1(kRepairListSql)});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        throw std::runtime_error("sqlite3 failed: " + process.readAllStandardError().toStdString());
    }
}

struct Page {
    int status = 0;
    QByteArray body;
};

class Server {
  public:
    explicit Server(const QString& path) {
        dm_.ConnectDatabase(path);
        storage_.ReadDataStreams(rxwi::EmbeddedStorageBytes());
        context_.Options.WebMode = 2;
        context_.ProgramVersion = QStringLiteral("0.0.0.0");
        context_.FindStream = [this](const std::string& name, QByteArray& content) {
            std::string bytes;
            if (!storage_.FindStream(name, bytes)) {
                return false;
            }
            content = QByteArray::fromStdString(bytes);
            return true;
        };
        context_.RunDbOperation = [this](rxwi::SyncCaller& sender, rxwi::TDbOperation op,
                                         const QVariant& value) {
            return dm_.RunDbOperation(sender, op, value);
        };
    }

    Page Request(const QByteArray& method, const QByteArray& uri, QByteArrayList headers,
                 const QByteArray& body) {
        Page page;
        rxwi::TLogEventType kind = rxwi::hletInfo;
        QString statusText;
        page.status = rxwi::HandleWebRequest(context_, caller_, method, uri, headers, body,
                                             page.body, kind, statusText);
        for (const QByteArray& line : headers) {
            if (line.startsWith("Set-Cookie: SessionID=")) {
                cookie_ = line;
            }
        }
        return page;
    }

    // Logs in as the demo's admin; the session cookie for the list.
    QByteArray LogIn() {
        Request("POST", "/", {}, "edUsr=admin&edPwd=admin&btLogin=Login");
        const QRegularExpression sid(QStringLiteral("SessionID=([^;]+)"));
        const QString found = sid.match(QString::fromLatin1(cookie_)).captured(1);
        if (found.isEmpty() || found == QLatin1String("0")) {
            throw std::runtime_error("login as admin failed");
        }
        return "Cookie: SessionID=" + found.toLatin1();
    }

  private:
    rxwi::TDM dm_;
    rxwi::TzeltaStreamsStorage storage_;
    rxwi::WebAppContext context_;
    DirectCaller caller_;
    QByteArray cookie_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rxwi_bench_repair_list <rmntx.mdb> [runs]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        Server server(path);
        const QByteArray cookie = server.LogIn();
        Page page;
        const double reference = MedianSeconds(runs, [&] { RunSqlite3(path); });
        const double served = MedianSeconds(
            runs, [&] { page = server.Request("GET", "/rpr_lst.htm", {"  " + cookie}, {}); });
        if (page.status != 200) {
            throw std::runtime_error("the repair list was answered with " +
                                     std::to_string(page.status));
        }
        std::printf("rows=%lld page_bytes=%lld sqlite3_s=%.4f server_s=%.4f ratio=%.2f\n",
                    static_cast<long long>(page.body.count("<tr>") - 1),
                    static_cast<long long>(page.body.size()), reference, served,
                    served / reference);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rxwi_bench_repair_list: %s\n", e.what());
        return 1;
    }
    return 0;
}

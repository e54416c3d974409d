#include "about/thr_load_upd_data_from_site.h"

#include "about/upd_chk_query.h"
#include "about/upd_chk_timer.h"
#include "about/upd_info.h"
#include "server/gui_handoff.h"
#include "server/race_detector.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <optional>

namespace rxwi {
namespace {

// An update document is a few hundred bytes; a larger reply is no document, and reading it
// whole would only cost memory.
constexpr qint64 kMaxReplyBytes = 1 << 20;
// A service that accepts the connection but never answers must not keep a run forever.
constexpr int kTransferTimeoutMs = 30000;

// The body of whatever reply arrives; empty when the connection fails, the reply is too
// large or the owner aborts its runs. Runs an event loop on the calling thread.
QByteArray HttpGetBody(const QUrl& url, const TObjUpdChkTimer& owner) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&](qint64 received, qint64) {
                         if (received > kMaxReplyBytes) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    // Queued to this thread: the owner emits on the GUI thread.
    QObject::connect(&owner, &TObjUpdChkTimer::AbortRuns, reply.get(), &QNetworkReply::abort);
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (owner.RunsAborted()) {
        reply->abort();  // aborted before the connection above existed
    }
    if (!reply->isFinished()) {
        loop.exec();
    }
    return tooLarge ? QByteArray() : reply->readAll();
}

}  // namespace

TThrLoadUpdDataFromSite::TThrLoadUpdDataFromSite(TObjUpdChkTimer& owner, bool download)
    : QThread(&owner), URL(owner.UpdChkURL()), Download(download), owner_(owner) {}

TThrLoadUpdDataFromSite::~TThrLoadUpdDataFromSite() {
    HappensAfter(this);  // the thread body has ended
}

bool TThrLoadUpdDataFromSite::CanDownload() const {
    // Without a key no reply could be opened, so the service is not asked at all.
    return Download && !URL.isEmpty() && !owner_.ProjectKey().isEmpty();
}

void TThrLoadUpdDataFromSite::run() {
    // Nothing may leave the thread body, and the check reports nothing.
    try {
        RunOnGuiThread([this] { ExeName = owner_.ExeName(); });
        QByteArray Reply;
        if (CanDownload()) {
            const QByteArray query = UpdChkQuery(owner_.ProgramVersion(), FolderOfExe(ExeName));
            Reply = HttpGetBody(QUrl::fromEncoded(URL.toUtf8() + '?' + query), owner_);
        }
        if (Download) {
            if (const std::optional<TUpdInfo> info = ParseUpdInfo(Reply, owner_.ProjectKey())) {
                KeepStored = info->FileID <= owner_.CurFileID();
                RunOnGuiThread([this, &Reply] { owner_.StoreUpdResult(Reply, KeepStored); });
            }
        }
        RunOnGuiThread([this] { owner_.LoadStoredUpdInfo(owner_.UpdDBInfo()); });
    } catch (...) {
    }
    HappensBefore(this);
}

}  // namespace rxwi

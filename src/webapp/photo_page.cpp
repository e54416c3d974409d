/*
 * Chooses the answer for the photo page from the request body, which is split into line views. A
 * valid upload is checked first and saved. A single FindRprN= line is looked up through a database
 * operation passed to RunDbOperation with sender. Anything else gets the stored page bytes.
 */
#include "webapp/photo_page.h"

#include "webapp/percent_decode.h"
#include "webapp/photo_upload.h"
#include "webapp/text_lines.h"

namespace rxwi {

namespace {

const QByteArray kLookupPrefix = "FindRprN=";

QByteArray ReplyLine(const QString& reply) {
    return reply.toUtf8() + "\r\n";
}

void LookupRepair(const WebAppContext& context, SyncCaller& sender, QByteArrayView line,
                  TWebAnswer& answer) {
    const QString number =
        QString::fromUtf8(PercentDecode(line.sliced(kLookupPrefix.size()).toByteArray()));
    const QVariant id = context.RunDbOperation(sender, dboFindRepair, number);
    // A null result, meaning no repair was found, is sent as the text null.
    const QString reply = id.isNull() ? QStringLiteral("null") : id.toString();
    answer.Body = ReplyLine(reply);
    answer.StatusText = "Find repair (" + number + ") = " + reply;
}

}  // namespace

TWebAnswer AnswerPhotoPage(const WebAppContext& context, SyncCaller& sender, const QByteArray& page,
                           const QByteArray& requestBody) {
    TWebAnswer answer;
    answer.Status = 200;
    answer.Headers = {"Content-type: Text/HTML"};
    // Views, not copies: an upload's body is several megabytes.
    const QList<QByteArrayView> lines = SplitLineViews(requestBody);
    if (const std::optional<TPhotoUpload> upload = ParsePhotoUpload(lines)) {
        const TPhotoSaveResult saved = SavePhoto(context.RemontixFolder, *upload, context.Now());
        answer.Body = ReplyLine(saved.Answer);
        answer.StatusText = saved.Answer;
        answer.Kind = saved.Kind;
    } else if (lines.size() == 1 && lines[0].startsWith(kLookupPrefix)) {
        LookupRepair(context, sender, lines[0], answer);
    } else {
        answer.Body = page;
        // The plain page reports the configured start page as its status text.
        answer.StatusText = context.Options.StartPage();
    }
    return answer;
}

}  // namespace rxwi

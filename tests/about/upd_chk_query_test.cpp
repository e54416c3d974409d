// The request's query and the update check's settings.
#include "about/upd_chk_query.h"
#include "about/upd_chk_settings.h"

#include <QDir>

#include <gtest/gtest.h>

namespace rxwi {
namespace {

TEST(UpdChkQuery, ParametersInOrderWithTheFolderMadeSafe) {
    struct Case {
        QString folder;
        QByteArray p5;
    };
    // Spaces become underscores. Non-ASCII bytes, "&#%?+", control characters and DEL are
    // percent-encoded. "=;()~!" and the path separators pass through unchanged.
    const Case cases[] = {
        {"C:\\Remontix Web\\", "C:\\Remontix_Web\\"},
        {"C:\\Remontix\\", "C:\\Remontix\\"},
        {"/opt/rxwi/", "/opt/rxwi/"},
        {"/opt/Ремонт/", "/opt/%D0%A0%D0%B5%D0%BC%D0%BE%D0%BD%D1%82/"},
        {"/a&b#c%d?e+f/", "/a%26b%23c%25d%3Fe%2Bf/"},
        {QString("/tab\there\nnl\x7f/"), "/tab%09here%0Anl%7F/"},
        {"/x=y;(1)~!/", "/x=y;(1)~!/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // Every other parameter is fixed; only the version after "wis." and the folder in p5
        // change.
        EXPECT_EQ(UpdChkQuery("2023.10.18.1026", c.folder),
                  "p3=-&p4=wis.2023.10.18.1026&p5=" + c.p5 + "&p8=-&p9=0");
    }
}

TEST(UpdChkQuery, FolderOfTheProgramFileKeepsItsSeparator) {
    const QString sep = QDir::separator();
    // The folder keeps its trailing separator; a bare name with no separator gives an empty
    // folder.
    EXPECT_EQ(FolderOfExe(sep + "opt" + sep + "Remontix Web" + sep + "rxwi"),
              sep + "opt" + sep + "Remontix Web" + sep);
    EXPECT_EQ(FolderOfExe("rxwi"), "");
}

TEST(UpdChkSettings, HostMakesThePlainHttpAddressOfTheService) {
    struct Case {
        QString host;
        QString url;
    };
    // Only a bare host with an optional numeric port, trimmed of blanks, makes an address. A
    // scheme, path, user part, query, inner blank or non-numeric port each give an empty URL.
    const Case cases[] = {
        {"upd.remontix.test", "http://upd.remontix.test/upd_chk2.php"},
        {" 127.0.0.1:8080 ", "http://127.0.0.1:8080/upd_chk2.php"},
        {"", ""},
        {"http://upd.test", ""},
        {"upd.test/other", ""},
        {"user@upd.test", ""},
        {"upd.test?x=1", ""},
        {"upd test", ""},
        {"upd.test:notaport", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        EXPECT_EQ(MakeUpdChkSettings(c.host, "key").URL, c.url);
    }
    // The project key is kept as the UTF-8 bytes of the text given.
    EXPECT_EQ(MakeUpdChkSettings("upd.test", "ключ").ProjectKey, QString("ключ").toUtf8());
}

}  // namespace
}  // namespace rxwi

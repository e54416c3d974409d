// Loading the TLS libraries from a program folder.
#include "server/tls_library.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace rxwi {
namespace {

// A program folder holding links to the build's copies of the named libraries.
class Folder {
  public:
    // Each pair makes a symbolic link named name in the temporary folder, pointing at target in
    // the program folder; the folder and links go when dir_ is destroyed.
    explicit Folder(const std::vector<std::pair<const char*, const char*>>& links) {
        for (const auto& [name, target] : links) {
            QFile::link(QCoreApplication::applicationDirPath() + "/" + target,
                        dir_.path() + "/" + name);
        }
    }
    QString Path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

TEST(TlsLibraryTest, LoadsBothLibrariesFromTheProgramFolder) {
    const TlsLibrary& tls = test::ProgramTls();
    const QString folder = QCoreApplication::applicationDirPath();
    EXPECT_TRUE(tls.Loaded());
    EXPECT_EQ(tls.ImplementationName(), "OpenSSL");
    EXPECT_EQ(tls.SslPath(), folder + "/libssl.so.3");
    EXPECT_EQ(tls.CryptoPath(), folder + "/libcrypto.so.3");
    EXPECT_EQ(tls.AltSslName(), "libssl.so");
    // Four dot-separated numbers starting with 3 and ending in 0; libssl and libcrypto must report
    // the same version.
    const QRegularExpression version(QRegularExpression::anchoredPattern(R"(3\.\d+\.\d+\.0)"));
    EXPECT_TRUE(version.match(tls.SslVersion()).hasMatch()) << tls.SslVersion().toStdString();
    EXPECT_EQ(tls.CryptoVersion(), tls.SslVersion());
    EXPECT_NE(tls.Api(), nullptr);
}

TEST(TlsLibraryTest, WhatCountsAsLoaded) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> links;
        bool ssl;
        bool crypto;
    };
    // Each case gets a fresh folder; the last finds libssl only under its alternate name
    // libssl.so, and Loaded, the name "OpenSSL" and a non-null Api need both libraries.
    const Case cases[] = {
        {{}, false, false},
        {{{"libssl.so.3", "libssl.so.3"}}, true, false},
        {{{"libcrypto.so.3", "libcrypto.so.3"}}, false, true},
        {{{"libssl.so", "libssl.so.3"}, {"libcrypto.so.3", "libcrypto.so.3"}}, true, true},
    };
    for (const Case& c : cases) {
        const Folder folder(c.links);
        // The folder is passed with a trailing slash, yet SslPath must hold a single one, and
        // names libssl.so.3 even when the library was not found.
        const TlsLibrary tls(folder.Path() + "/");
        EXPECT_EQ(tls.SslLoaded(), c.ssl);
        EXPECT_EQ(tls.CryptoLoaded(), c.crypto);
        EXPECT_EQ(tls.Loaded(), c.ssl && c.crypto);
        EXPECT_EQ(tls.SslPath(), folder.Path() + "/libssl.so.3");
        EXPECT_EQ(tls.ImplementationName(), c.ssl && c.crypto ? "OpenSSL" : "No TLS");
        EXPECT_EQ(tls.Api() != nullptr, c.ssl && c.crypto);
        EXPECT_EQ(tls.SslVersion().isEmpty(), !c.ssl);
        EXPECT_EQ(tls.CryptoVersion().isEmpty(), !c.crypto);
    }
}

}  // namespace
}  // namespace rxwi

// The server's certificate and RSA key, parsed once per server start.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct x509_st;
struct evp_pkey_st;

namespace rxwi {

class TlsLibrary;
struct OpenSslApi;

// The certificate (DER X.509) and RSA private key (DER) as the TLS library's objects, parsed
// once when the listener starts instead of for every connection: parsing an RSA key and
// setting up its first signature cost about as much as a tenth of the handshake. Every
// connection still gets a TLS context of its own (TlsSession) that takes these objects.
// Made by the listener thread; afterwards read-only and shared by the workers.
class TlsCredentials {
  public:
    // Parses the two; never null. When the TLS library is not loaded or a parse fails, the
    // result holds no objects and Error() says why, and every handshake fails with that text.
    static std::shared_ptr<const TlsCredentials> Parse(const TlsLibrary& library,
                                                       const QByteArray& certificate,
                                                       const QByteArray& privateKey);
    ~TlsCredentials();
    TlsCredentials(const TlsCredentials&) = delete;
    TlsCredentials& operator=(const TlsCredentials&) = delete;

    x509_st* Certificate() const { return certificate_; }
    evp_pkey_st* PrivateKey() const { return privateKey_; }
    // Empty when both were parsed.
    const QString& Error() const { return error_; }

  private:
    explicit TlsCredentials(const OpenSslApi* api) : api_(api) {}
    // The library's description of its first queued error.
    QString LibraryError() const;

    const OpenSslApi* api_;
    x509_st* certificate_ = nullptr;
    evp_pkey_st* privateKey_ = nullptr;
    QString error_;
};

}  // namespace rxwi

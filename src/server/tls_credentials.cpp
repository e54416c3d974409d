/*
 * Parses a DER certificate and an RSA private key through the run-time OpenSSL functions into one
 * shared TlsCredentials, which frees both through the same functions when its last owner releases
 * it. Parse always returns an object: when the library is missing, a size is too large or parsing
 * fails, error_ holds the reason.
 */
#include "tls_credentials.h"

#include "openssl_api.h"
#include "tls_library.h"

#include <climits>

namespace rxwi {

std::shared_ptr<const TlsCredentials> TlsCredentials::Parse(const TlsLibrary& library,
                                                            const QByteArray& certificate,
                                                            const QByteArray& privateKey) {
    const OpenSslApi* api = library.Api();
    std::shared_ptr<TlsCredentials> parsed(new TlsCredentials(api));
    if (api == nullptr) {
        parsed->error_ = library.ApiError();
        return parsed;
    }
    // Refused before parsing, so neither length passed to the library exceeds INT_MAX.
    if (certificate.size() > INT_MAX || privateKey.size() > INT_MAX) {
        parsed->error_ = QStringLiteral("certificate or key too large");
        return parsed;
    }
    // Empties this thread's error queue, so LibraryError reports this parse's reason.
    api->ERR_clear_error();
    const auto* cert = reinterpret_cast<const unsigned char*>(certificate.constData());
    const auto* key = reinterpret_cast<const unsigned char*>(privateKey.constData());
    parsed->certificate_ = api->d2i_X509(nullptr, &cert, certificate.size());
    if (parsed->certificate_ != nullptr) {
        parsed->privateKey_ = api->d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &key, privateKey.size());
    }
    // Also taken when the certificate failed, since the key is then never parsed.
    if (parsed->privateKey_ == nullptr) {
        parsed->error_ = parsed->LibraryError();
    }
    return parsed;
}

TlsCredentials::~TlsCredentials() {
    if (privateKey_ != nullptr) {
        api_->EVP_PKEY_free(privateKey_);
    }
    if (certificate_ != nullptr) {
        api_->X509_free(certificate_);
    }
}

QString TlsCredentials::LibraryError() const {
    const unsigned long code = api_->ERR_get_error();
    if (code == 0) {
        // ERR_get_error gives 0 when the queue holds no reason, so a fixed text stands in.
        return QStringLiteral("TLS error 1");  // SSL_ERROR_SSL without a queued reason
    }
    char text[256] = {};
    api_->ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

}  // namespace rxwi

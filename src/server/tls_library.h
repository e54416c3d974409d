// The TLS libraries (OpenSSL 3), loaded at run time from the program folder.
#pragma once

#include "dynamic_library.h"

#include <QString>

#include <memory>

namespace rxwi {

struct OpenSslApi;

// Loads the crypto library and the TLS library from full paths in the program folder and
// resolves the functions the server needs by name. TLS is available ("loaded") only when
// both libraries are; otherwise every handshake fails (see TlsSession).
// Construct once on the GUI thread at start-up and keep it for the program's life; it is
// read-only afterwards, and any thread may call its const methods.
class TlsLibrary {
  public:
    // Loads from programFolder (with or without a trailing separator): the crypto library
    // first, so that the TLS library binds to that copy rather than the system's; then the
    // TLS library, and only if that fails the TLS library under its alternative name.
    explicit TlsLibrary(const QString& programFolder);
    ~TlsLibrary();
    TlsLibrary(const TlsLibrary&) = delete;
    TlsLibrary& operator=(const TlsLibrary&) = delete;

    bool SslLoaded() const { return ssl_.IsLoaded(); }
    bool CryptoLoaded() const { return crypto_.IsLoaded(); }
    // Both libraries are loaded: TLS is available.
    bool Loaded() const { return SslLoaded() && CryptoLoaded(); }

    // "OpenSSL" when loaded, else the name of the placeholder that offers no TLS.
    QString ImplementationName() const;
    // The full path the TLS library is loaded from, the file name of its alternative, and
    // the full path of the crypto library.
    const QString& SslPath() const { return sslPath_; }
    QString AltSslName() const;
    const QString& CryptoPath() const { return cryptoPath_; }
    // Four numbers joined by ".": the OpenSSL major, minor and patch numbers as the loaded
    // library reports them (OPENSSL_version_major/minor/patch), and 0 for the fourth, which
    // OpenSSL 3 does not have. "0.0.0.0" when the library reports none; empty when not loaded.
    QString SslVersion() const;
    QString CryptoVersion() const;

    // The resolved functions: null unless Loaded() and every one of them was found.
    const OpenSslApi* Api() const { return api_.get(); }
    // Why Api() is null: a library not loaded, or the first function not found.
    const QString& ApiError() const { return apiError_; }

  private:
    void ResolveApi();

    QString sslPath_;
    QString cryptoPath_;
    DynamicLibrary crypto_;
    DynamicLibrary ssl_;
    std::unique_ptr<OpenSslApi> api_;
    QString apiError_;
};

}  // namespace rxwi

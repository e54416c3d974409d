/*
 * Loads the OpenSSL 3 crypto and TLS shared libraries from the program folder and turns their
 * exported functions into an OpenSslApi table. The constructor opens the crypto library, then the
 * TLS library under its main name and, failing that, under its alternative name, and then calls
 * ResolveApi once; after that the object only answers questions. ResolveApi either fills api_ with
 * every function or leaves it null and sets apiError_, so callers check Api() before using any
 * pointer. Version strings come from the loaded libraries' own version functions.
 */
#include "tls_library.h"

#include "openssl_api.h"

#include <QDir>

namespace rxwi {
namespace {

#if defined(_WIN32)
// The alternative TLS name is tried only when the main name fails to load; the crypto library has
// a single name.
constexpr char kSslName[] = "libssl-3-x64.dll";
constexpr char kAltSslName[] = "libssl-3.dll";
constexpr char kCryptoName[] = "libcrypto-3-x64.dll";
#else
constexpr char kSslName[] = "libssl.so.3";
constexpr char kAltSslName[] = "libssl.so";
constexpr char kCryptoName[] = "libcrypto.so.3";
#endif

// Accepts folder with either separator style and with or without a trailing one: "C:\Prog" and
// "C:\Prog\" both become "C:/Prog/" before the name is appended, and the result is turned back
// into native separators.
QString InFolder(const QString& folder, const char* name) {
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return QDir::toNativeSeparators(path + QLatin1String(name));
}

QString VersionOf(const DynamicLibrary& library) {
    if (!library.IsLoaded()) {
        return {};
    }
    using VersionPart = unsigned int (*)();
    const auto major = reinterpret_cast<VersionPart>(library.Symbol("OPENSSL_version_major"));
    const auto minor = reinterpret_cast<VersionPart>(library.Symbol("OPENSSL_version_minor"));
    const auto patch = reinterpret_cast<VersionPart>(library.Symbol("OPENSSL_version_patch"));
    if (major == nullptr || minor == nullptr || patch == nullptr) {
        return QStringLiteral("0.0.0.0");
    }
    return QStringLiteral("%1.%2.%3.0").arg(major()).arg(minor()).arg(patch());
}

// Looks up one function; remembers the first one that is missing.
template <typename Function>
void Resolve(const DynamicLibrary& library, const char* name, Function& slot, QString& missing) {
    slot = reinterpret_cast<Function>(library.Symbol(name));
    // Only the first missing name is kept, so ApiError() names the earliest absent function in
    // ResolveApi's order, not all of them.
    if (slot == nullptr && missing.isEmpty()) {
        missing = QLatin1String(name);
    }
}

}  // namespace

// Members initialise in their declaration order in the header (sslPath_, cryptoPath_, crypto_,
// ssl_), which is what opens the crypto library before the TLS library; reordering those fields
// would change the load order.
TlsLibrary::TlsLibrary(const QString& programFolder)
    : sslPath_(InFolder(programFolder, kSslName)),
      cryptoPath_(InFolder(programFolder, kCryptoName)),
      crypto_(DynamicLibrary::Open(cryptoPath_)),
      ssl_(DynamicLibrary::Open(sslPath_)) {
    // The alternative is looked for in the program folder too; sslPath_ keeps the main path even
    // when the alternative loaded, so the log shows the main path and the alternative name.
    if (!ssl_.IsLoaded()) {
        ssl_ = DynamicLibrary::Open(InFolder(programFolder, kAltSslName));
    }
    // Runs after both handles are final, including the alternative load.
    ResolveApi();
}

TlsLibrary::~TlsLibrary() = default;

QString TlsLibrary::ImplementationName() const {
    return Loaded() ? QStringLiteral("OpenSSL") : QStringLiteral("No TLS");
}

QString TlsLibrary::AltSslName() const {
    return QLatin1String(kAltSslName);
}

QString TlsLibrary::SslVersion() const {
    // libssl has no version function of its own; looked up through its handle, the name
    // resolves in the crypto library it was bound to, which belongs to the same release.
    return VersionOf(ssl_);
}

QString TlsLibrary::CryptoVersion() const {
    return VersionOf(crypto_);
}

void TlsLibrary::ResolveApi() {
    // Loaded() needs both libraries; with either missing, api_ stays null and every session
    // reports this text.
    if (!Loaded()) {
        apiError_ = QStringLiteral("TLS library not loaded");
        return;
    }
    // The table is filled in a local and moved into api_ only when every lookup succeeded, so
    // Api() never hands out a partly filled table.
    auto api = std::make_unique<OpenSslApi>();
    QString missing;
    // TLS functions are looked up through the TLS library's handle, and DER parsing and
    // error-queue functions through the crypto library's handle.
    Resolve(ssl_, "TLS_server_method", api->TLS_server_method, missing);
    Resolve(ssl_, "SSL_CTX_new", api->SSL_CTX_new, missing);
    Resolve(ssl_, "SSL_CTX_free", api->SSL_CTX_free, missing);
    Resolve(ssl_, "SSL_CTX_set_cipher_list", api->SSL_CTX_set_cipher_list, missing);
    Resolve(ssl_, "SSL_CTX_set_verify", api->SSL_CTX_set_verify, missing);
    Resolve(ssl_, "SSL_CTX_use_certificate", api->SSL_CTX_use_certificate, missing);
    Resolve(ssl_, "SSL_CTX_use_PrivateKey", api->SSL_CTX_use_PrivateKey, missing);
    Resolve(ssl_, "SSL_new", api->SSL_new, missing);
    Resolve(ssl_, "SSL_free", api->SSL_free, missing);
    Resolve(ssl_, "SSL_set_fd", api->SSL_set_fd, missing);
    Resolve(ssl_, "SSL_accept", api->SSL_accept, missing);
    Resolve(ssl_, "SSL_read", api->SSL_read, missing);
    Resolve(ssl_, "SSL_write", api->SSL_write, missing);
    Resolve(ssl_, "SSL_shutdown", api->SSL_shutdown, missing);
    Resolve(ssl_, "SSL_get_error", api->SSL_get_error, missing);
    Resolve(crypto_, "d2i_X509", api->d2i_X509, missing);
    Resolve(crypto_, "X509_free", api->X509_free, missing);
    Resolve(crypto_, "d2i_PrivateKey", api->d2i_PrivateKey, missing);
    Resolve(crypto_, "EVP_PKEY_free", api->EVP_PKEY_free, missing);
    Resolve(crypto_, "ERR_get_error", api->ERR_get_error, missing);
    Resolve(crypto_, "ERR_error_string_n", api->ERR_error_string_n, missing);
    Resolve(crypto_, "ERR_clear_error", api->ERR_clear_error, missing);
    if (!missing.isEmpty()) {
        apiError_ = QStringLiteral("TLS library lacks ") + missing;
        return;
    }
    api_ = std::move(api);
}

}  // namespace rxwi

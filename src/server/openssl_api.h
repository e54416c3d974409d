// The OpenSSL functions the server uses, resolved by name from the libraries loaded at run time.
// Only the TLS source files include this header; the OpenSSL headers give the prototypes,
// nothing links against OpenSSL.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace rxwi {

// One pointer per function, typed from the library's own prototype. Filled once by
// TlsLibrary, then read-only: any thread may call through it.
struct OpenSslApi {
    // libssl
    decltype(&::TLS_server_method) TLS_server_method = nullptr;
    decltype(&::SSL_CTX_new) SSL_CTX_new = nullptr;
    decltype(&::SSL_CTX_free) SSL_CTX_free = nullptr;
    decltype(&::SSL_CTX_set_cipher_list) SSL_CTX_set_cipher_list = nullptr;
    decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify = nullptr;
    decltype(&::SSL_CTX_use_certificate) SSL_CTX_use_certificate = nullptr;
    decltype(&::SSL_CTX_use_PrivateKey) SSL_CTX_use_PrivateKey = nullptr;
    decltype(&::SSL_new) SSL_new = nullptr;
    decltype(&::SSL_free) SSL_free = nullptr;
    decltype(&::SSL_set_fd) SSL_set_fd = nullptr;
    decltype(&::SSL_accept) SSL_accept = nullptr;
    decltype(&::SSL_read) SSL_read = nullptr;
    decltype(&::SSL_write) SSL_write = nullptr;
    decltype(&::SSL_shutdown) SSL_shutdown = nullptr;
    decltype(&::SSL_get_error) SSL_get_error = nullptr;
    // libcrypto
    decltype(&::d2i_X509) d2i_X509 = nullptr;
    decltype(&::X509_free) X509_free = nullptr;
    decltype(&::d2i_PrivateKey) d2i_PrivateKey = nullptr;
    decltype(&::EVP_PKEY_free) EVP_PKEY_free = nullptr;
    decltype(&::ERR_get_error) ERR_get_error = nullptr;
    decltype(&::ERR_error_string_n) ERR_error_string_n = nullptr;
    decltype(&::ERR_clear_error) ERR_clear_error = nullptr;
};

}  // namespace rxwi

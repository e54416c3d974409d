# Script mode (cmake -P): checks the build tree's TLS material with the openssl command.
#   -DOPENSSL=<openssl program> -DTLS_DIR=<folder> -DDNS_NAME=<server name> -DWORK_DIR=<scratch>
# The server certificate must verify against the authority for TLS server use, the key must
# belong to it, and both certificates must carry the properties the server and phones rely on.

set(ca ${TLS_DIR}/zeltasrv_CA.crt)
set(der_cert ${TLS_DIR}/zeltasrv.der.crt)
set(der_key ${TLS_DIR}/zeltasrv.der.key)
file(MAKE_DIRECTORY ${WORK_DIR})
set(cert ${WORK_DIR}/server.pem)

set(failures "")

# Runs openssl and stores its standard output in out_var; a failure is fatal.
function(openssl out_var)
    execute_process(COMMAND ${OPENSSL} ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "openssl ${ARGN} failed (${result}):\n${output}${errors}")
    endif()
    set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# Records a failure unless text contains every one of the expected parts.
function(expect_parts what text)
    foreach(part IN LISTS ARGN)
        string(FIND "${text}" "${part}" at)
        if(at EQUAL -1)
            set(failures "${failures}${what} lacks \"${part}\"\n" PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

openssl(ignored x509 -inform DER -in ${der_cert} -out ${cert})

openssl(verified verify -x509_strict -purpose sslserver -CAfile ${ca} ${cert})
expect_parts("openssl verify" "${verified}" "${cert}: OK")

openssl(cert_modulus x509 -noout -modulus -in ${cert})
openssl(key_modulus rsa -inform DER -noout -modulus -in ${der_key})
if(NOT cert_modulus STREQUAL key_modulus OR NOT cert_modulus MATCHES "^Modulus=")
    string(APPEND failures "the key's modulus differs from the certificate's\n")
endif()

# PKCS#1 holds the bare RSA key; PKCS#8 would wrap it with the rsaEncryption algorithm.
openssl(key_structure asn1parse -inform DER -in ${der_key})
string(FIND "${key_structure}" "rsaEncryption" wrapped)
if(NOT wrapped EQUAL -1)
    string(APPEND failures "the key is not a bare PKCS#1 RSAPrivateKey\n")
endif()

openssl(ca_text x509 -noout -text -in ${ca})
expect_parts("authority" "${ca_text}"
    "Public-Key: (4096 bit)" "Exponent: 65537" "sha256WithRSAEncryption"
    "X509v3 Basic Constraints: critical\n                CA:TRUE"
    "X509v3 Key Usage: critical\n                Certificate Sign, CRL Sign"
    "X509v3 Subject Key Identifier" "C = RU, CN = ${DNS_NAME}, emailAddress = admin@${DNS_NAME}")

openssl(server_text x509 -noout -text -in ${cert})
expect_parts("server certificate" "${server_text}"
    "Public-Key: (4096 bit)" "Exponent: 65537" "sha256WithRSAEncryption"
    "CA:FALSE"
    "X509v3 Key Usage: critical\n                Digital Signature, Key Encipherment"
    "TLS Web Server Authentication" "SSL Server"
    "DNS:${DNS_NAME}, DNS:*.${DNS_NAME}"
    "Subject: CN = www.${DNS_NAME}, emailAddress = admin@${DNS_NAME}")

# The authority key identifier names the authority's subject key identifier.
string(REGEX MATCH "Subject Key Identifier: *\n *([0-9A-F:]+)" ignored "${ca_text}")
set(authority_key_id "${CMAKE_MATCH_1}")
string(REGEX MATCH "Authority Key Identifier: *\n *(keyid:)?([0-9A-F:]+)" ignored "${server_text}")
if(authority_key_id STREQUAL "" OR NOT authority_key_id STREQUAL CMAKE_MATCH_2)
    string(APPEND failures "the authority key identifier is not the authority's key id\n")
endif()

# Both valid for 36500 days from now: still valid a day before, expired a day after.
foreach(pem ${ca} ${cert})
    openssl(still_valid x509 -noout -in ${pem} -checkend 3153513600)
    execute_process(COMMAND ${OPENSSL} x509 -noout -in ${pem} -checkend 3153686400
        RESULT_VARIABLE expires_by_then OUTPUT_QUIET)
    if(expires_by_then EQUAL 0)
        string(APPEND failures "${pem} is valid for more than 36500 days\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "TLS material check failed:\n${failures}")
endif()
message(STATUS "TLS material OK")

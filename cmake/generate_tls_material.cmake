# Script mode (cmake -P): makes a certificate authority and a server certificate signed by it.
#   -DOPENSSL=<openssl program> -DDNS_NAME=<server name> -DOUT_DIR=<folder>
# Writes OUT_DIR/zeltasrv_CA.crt (authority, PEM), OUT_DIR/zeltasrv.der.crt (server, DER) and
# OUT_DIR/zeltasrv.der.key (server key, DER PKCS#1). The three appear together, only when every
# step succeeded. The authority's key is deleted once it has signed: nothing else may be
# signed with it, as phones that install the authority trust whatever it signs.

foreach(var OPENSSL DNS_NAME OUT_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "generate_tls_material.cmake needs -D${var}=...")
    endif()
endforeach()

set(work ${OUT_DIR}/work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

set(days 36500)
set(email "admin@${DNS_NAME}")

file(WRITE ${work}/ca.cnf "[req]
distinguished_name = subject
x509_extensions = authority
prompt = no

[subject]
C = RU
CN = ${DNS_NAME}
emailAddress = ${email}

[authority]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
")

file(WRITE ${work}/server.cnf "[req]
distinguished_name = subject
prompt = no

[subject]
CN = www.${DNS_NAME}
emailAddress = ${email}

[server]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
nsCertType = server
authorityKeyIdentifier = keyid:always
subjectAltName = DNS:${DNS_NAME}, DNS:*.${DNS_NAME}
")

# Runs openssl with the given arguments in the work folder; its chatter is shown only when it
# fails.
function(run_openssl)
    execute_process(
        COMMAND ${OPENSSL} ${ARGN}
        WORKING_DIRECTORY ${work}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "openssl ${ARGN} failed (${result}):\n${output}")
    endif()
endfunction()

# Authority: self-signed, RSA 4096 with exponent 65537 (openssl's default), SHA-256.
run_openssl(req -x509 -new -newkey rsa:4096 -sha256 -days ${days} -nodes -config ca.cnf
            -keyout ca.key.pem -out zeltasrv_CA.crt)

# Server: request, then the authority's signature with the server extensions.
run_openssl(req -new -newkey rsa:4096 -sha256 -nodes -config server.cnf
            -keyout server.key.pem -out server.csr)
run_openssl(x509 -req -in server.csr -CA zeltasrv_CA.crt -CAkey ca.key.pem
            -CAcreateserial -CAserial ca.srl -days ${days} -sha256
            -extfile server.cnf -extensions server -outform DER -out zeltasrv.der.crt)

# OpenSSL 3 writes PKCS#8 unless asked for the traditional PKCS#1 RSAPrivateKey.
run_openssl(rsa -in server.key.pem -traditional -outform DER -out zeltasrv.der.key)

file(CHMOD ${work}/zeltasrv.der.key PERMISSIONS OWNER_READ OWNER_WRITE)
foreach(name zeltasrv_CA.crt zeltasrv.der.crt zeltasrv.der.key)
    file(RENAME ${work}/${name} ${OUT_DIR}/${name})
endforeach()
file(REMOVE_RECURSE ${work})

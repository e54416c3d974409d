# TLS material of this build tree: an authority certificate (PEM), a server certificate signed
# by it (DER) and the server's RSA key (DER, PKCS#1), made with the openssl command in
# ${CMAKE_BINARY_DIR}/tls. The material is generated once per build tree and reused by later
# builds; a changed RXWI_SERVER_DNS_NAME or generator script makes new material.
#
# Defines RXWI_TLS_CA_CERT, RXWI_TLS_SERVER_CERT and RXWI_TLS_SERVER_KEY (the three files) for
# the directory that includes this file, which is the only one whose rules may list them as
# dependencies.

find_program(RXWI_OPENSSL openssl REQUIRED)

# The name goes into certificate subjects and an openssl configuration: letters, digits, dots
# and hyphens only.
if(NOT RXWI_SERVER_DNS_NAME MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
    message(FATAL_ERROR "RXWI_SERVER_DNS_NAME \"${RXWI_SERVER_DNS_NAME}\" is not a DNS name")
endif()

set(_rxwi_tls_dir ${CMAKE_BINARY_DIR}/tls)
set(RXWI_TLS_CA_CERT ${_rxwi_tls_dir}/zeltasrv_CA.crt)
set(RXWI_TLS_SERVER_CERT ${_rxwi_tls_dir}/zeltasrv.der.crt)
set(RXWI_TLS_SERVER_KEY ${_rxwi_tls_dir}/zeltasrv.der.key)

# Rewritten only when the name changes, so only a new name triggers new material.
file(CONFIGURE OUTPUT ${_rxwi_tls_dir}/dns_name.txt CONTENT "${RXWI_SERVER_DNS_NAME}\n")

add_custom_command(
    OUTPUT ${RXWI_TLS_CA_CERT} ${RXWI_TLS_SERVER_CERT} ${RXWI_TLS_SERVER_KEY}
    COMMAND ${CMAKE_COMMAND} -DOPENSSL=${RXWI_OPENSSL} -DDNS_NAME=${RXWI_SERVER_DNS_NAME}
            -DOUT_DIR=${_rxwi_tls_dir} -P ${CMAKE_CURRENT_LIST_DIR}/generate_tls_material.cmake
    DEPENDS ${_rxwi_tls_dir}/dns_name.txt ${CMAKE_CURRENT_LIST_DIR}/generate_tls_material.cmake
    COMMENT "Generating the TLS authority, server certificate and key (4096-bit RSA)"
    VERBATIM)

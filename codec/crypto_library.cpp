/*
 * Initialises OpenSSL explicitly, with its exit handler left out.
 */
#include "codec/crypto_library.h"

#include <openssl/crypto.h>

namespace orvu {

void StartCryptoLibrary() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace orvu

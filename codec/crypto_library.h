// OpenSSL's set-up, the one the library asks for.
#ifndef ORVU_CODEC_CRYPTO_LIBRARY_H
#define ORVU_CODEC_CRYPTO_LIBRARY_H

namespace orvu {

// Sets OpenSSL up and tells it not to clean itself up at exit, where
// transfers of a host that left main without NetSDK_CleanUp may still use
// it. This holds unless the host set OpenSSL up before the library did.
// Call it before anything else sets OpenSSL up (libcurl does); calling it
// again changes nothing.
void StartCryptoLibrary();

}  // namespace orvu

#endif

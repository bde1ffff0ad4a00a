// OpenSSL's set-up, the one the library asks for, made here and nowhere
// else: every function of codec that uses OpenSSL starts it first, and the
// network library starts it before libcurl's set-up, which would set
// OpenSSL up too.
#ifndef ORVU_CODEC_CRYPTO_LIBRARY_H
#define ORVU_CODEC_CRYPTO_LIBRARY_H

namespace orvu {

// Sets OpenSSL up once and tells it not to clean itself up at exit, where
// threads of a host that left main without NetSDK_CleanUp may still use
// it. Whatever call comes first (NetSDK_GetCrypto before NetSDK_Init
// included) sets it up this way, unless OpenSSL was set up before the
// library asked: by the host, or, on Linux, by libssl as it is loaded
// (Debian's does so, and registers the clean-up at exit). Later calls
// change nothing.
void StartCryptoLibrary();

}  // namespace orvu

#endif

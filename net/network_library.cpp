#include "net/network_library.h"

#include <curl/curl.h>

#include "codec/crypto_library.h"
#include "net/proxy_discovery.h"
#include "platform/library_pin.h"
#include "platform/network.h"

namespace orvu {

NetworkLibrary::NetworkLibrary() {
  // Before any thread of the library starts: one may outlive the clean-up.
  platform::PinLibraryInProcess();
  StartOwningLookUps();
  // OpenSSL first: libcurl's set-up sets it up too, without the exit rule.
  StartCryptoLibrary();
  curlStarted_ = curl_global_init(0) == CURLE_OK;
  socketsStarted_ = curlStarted_ && platform::NetworkStartup() == 0;
}

NetworkLibrary::~NetworkLibrary() {
  EndOwningLookUps();
  if (curlStarted_) curl_global_cleanup();
  if (socketsStarted_) platform::NetworkCleanup();
}

}  // namespace orvu

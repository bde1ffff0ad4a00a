// What the request benchmarks send: the request bytes the library sends
// for each compared operation against the reference services, built once,
// and each operation's bare libcurl side made of them. Shared by the Linux
// benchmark and the DLL's benchmark under Wine.
#ifndef ORVU_BENCH_REQUEST_URLS_H
#define ORVU_BENCH_REQUEST_URLS_H

#include <string>

#include "bench/bare_get.h"
#include "codec/wide_string.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"

namespace orvu::bench {

struct Requests {
  WideString userId;
  WideString email = NETSDK_TEXT("bench@example.test");
  WideString password = NETSDK_TEXT("bench password");
  std::string caPem;
  std::string userInfoUrl;
  std::string officeUserInfoUrl;
  std::string checkEmailUrl;
  std::string loginKeyUrl;
  std::string loginUrl;       // up to the key answer
  std::string loginRest;      // the fields after it, before the signature
  std::string loginSigned;    // what the signature covers, up to the key answer
};

// The requests of the signed-in user `userId` against `endpoints`, with
// this machine's identity (the library's own, in the same process or not).
Requests PrepareRequests(const ServiceEndpoints& endpoints, const std::string& userId);

bool BareOk(const BareAnswer& answer);

// Each operation's bare side: true when its transfers answered 200.
bool BareUserInfo(const Requests& r);
bool BareOfficeUserInfo(const Requests& r);
bool BareCheckEmail(const Requests& r);
// The bare login signs its second query over the fresh key, as it must
// (the key is good for one use); that signature costs about a microsecond.
bool BareLogin(const Requests& r);

}  // namespace orvu::bench

#endif

// NetSDK_GetCrypto of the Linux library with a current user of 64 Ki and
// 1 Mi units, the yardstick of the DLLs' figure (scripts/bench-windows.sh
// runs both on one machine).
//
//   orvu_bench_getcrypto [--runs N]
#include <cstdio>

#include "bench/get_crypto_timing.h"
#include "bench/measure.h"
#include "orvumember/netsdk.h"

int main(int argc, char** argv) {
  using namespace orvu::bench;
  const int runs = CountOption(argc, argv, "--runs", 5);
  try {
    for (const std::size_t units : kCryptoUserUnits) {
      const double ms = GetCryptoMilliseconds<NetChar>(&NetSDK_SetUserID, &NetSDK_GetCrypto, units, runs);
      std::printf("getcrypto %zu %.1f\n", units, ms);
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "orvu_bench_getcrypto: %s\n", failure.what());
    return 1;
  }
  return 0;
}

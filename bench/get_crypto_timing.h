// NetSDK_GetCrypto with a long current user: the call RSA-encrypts the
// whole user id (a block per 117 bytes), so it times the build's OpenSSL.
// Shared by the Linux library's figure and the DLL's under Wine.
#ifndef ORVU_BENCH_GET_CRYPTO_TIMING_H
#define ORVU_BENCH_GET_CRYPTO_TIMING_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "orvumember/netsdk.h"

namespace orvu::bench {

// The user lengths the figures are given for, in units.
inline constexpr std::size_t kCryptoUserUnits[] = {64 * 1024, 1024 * 1024};

// The median of `runs` calls of NetSDK_GetCrypto, in milliseconds, with a
// current user of `units` units ('7') set through `setUserId` first.
template <typename Char, typename SetUserId, typename GetCrypto>
double GetCryptoMilliseconds(SetUserId setUserId, GetCrypto getCrypto, std::size_t units, int runs) {
  const std::basic_string<Char> user(units, Char('7'));
  const Char package[] = {Char('8'), Char('4'), Char(0)};
  std::vector<Char> output(NETSDK_GETCRYPTO_BUFFER_CAPACITY(units, 2));
  setUserId(user.c_str());
  std::vector<double> milliseconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    getCrypto(output.data(), package);
    milliseconds.push_back(Microseconds(Clock::now() - start) / 1000);
  }
  // The whole user went in: a Base64 block of 172 units per RSA block at least.
  std::size_t written = 0;
  while (written < output.size() && output[written] != 0) ++written;
  if (written < NETSDK_RSA_BLOCKS(units) * 172) {
    throw std::runtime_error("NetSDK_GetCrypto wrote " + std::to_string(written) + " units");
  }
  return Median(milliseconds);
}

}  // namespace orvu::bench

#endif

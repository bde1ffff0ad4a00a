// The library's own CPU per request, one primitive at a time: what every
// request computes before and after its transfer. Nothing here touches the
// network.
#include <benchmark/benchmark.h>

#include <string>

#include "codec/crypto.h"
#include "workers/machine_identity.h"
#include "workers/machine_identity_parts.h"
#include "workers/request_query.h"
#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "tests/support/scoped_registry.h"

namespace orvu {
namespace {

using testing::FakeSysfsNet;
using Bus = FakeSysfsNet::Bus;

// A machine as the library usually meets it: a loopback, a virtual bridge
// and a USB adapter before the PCI card, and a registry that names the
// system (no address override).
class TypicalMachine {
 public:
  TypicalMachine()
      : registry_("[HKEY_CURRENT_USER\\Software\\Devazed]\n\"os\"=\"Windows10\"\n"
                  "[HKEY_CURRENT_USER\\Software\\devazed\\cfg]\n\"lang\"=\"zh-CN\"\n") {
    net_.Add("lo", 1, "00:00:00:00:00:00", Bus::None, "", 772);
    net_.Add("virbr0", 2, "52:54:00:12:34:56", Bus::None);
    net_.Add("usb0", 3, "02:00:00:00:00:01", Bus::Usb);
    net_.Add("enp3s0", 4, "00:1a:2b:3c:4d:5e", Bus::Pci);
  }

 private:
  FakeSysfsNet net_;
  testing::ScopedRegistry registry_;
};

// The parameter text of a user-information request before its signature.
std::string UserInfoParams() {
  std::string params;
  AppendField(params, "userid", "1048576");
  AppendField(params, "mid", "0123456789abcdef0123456789abcdef");
  AppendField(params, "log_type", "1");
  return params;
}

std::string SignedUserInfoParams() {
  const std::string params = UserInfoParams();
  return params + SignParams(params, SigningKey::Request);
}

void BM_MachineId(benchmark::State& state) {
  const TypicalMachine machine;
  for (auto _ : state) benchmark::DoNotOptimize(GetMachineId());
}
BENCHMARK(BM_MachineId)->Name("machine identifier (typical machine)");

// The same on this machine's own adapters, with an empty registry.
void BM_MachineIdThisMachine(benchmark::State& state) {
  const testing::ScopedRegistry registry;
  for (auto _ : state) benchmark::DoNotOptimize(GetMachineId());
}
BENCHMARK(BM_MachineIdThisMachine)->Name("machine identifier (this machine)");

void BM_SystemName(benchmark::State& state) {
  const TypicalMachine machine;
  for (auto _ : state) benchmark::DoNotOptimize(GetOsText());
}
BENCHMARK(BM_SystemName)->Name("system name");

void BM_SignParams(benchmark::State& state) {
  const std::string params = UserInfoParams();
  for (auto _ : state) benchmark::DoNotOptimize(SignParams(params, SigningKey::Request));
}
BENCHMARK(BM_SignParams)->Name("signature (user information)");

void BM_ModulusRebuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetModulusText());
}
BENCHMARK(BM_ModulusRebuild)->Name("modulus rebuild");

void BM_RsaEncrypt(benchmark::State& state) {
  const std::string modulus = GetModulusText();
  const WideString plain = AnsiToWide(SignedUserInfoParams());
  for (auto _ : state) {
    std::string cipher;
    benchmark::DoNotOptimize(RsaEncrypt(plain, modulus, cipher));
  }
}
BENCHMARK(BM_RsaEncrypt)->Name("RSA encryption (one block)");

void BM_Base64(benchmark::State& state) {
  const std::string cipher(128, '\xA5');  // one RSA block of the parameter key
  for (auto _ : state) benchmark::DoNotOptimize(Base64Encode(cipher));
}
BENCHMARK(BM_Base64)->Name("Base64 (128 bytes)");

void BM_EncryptSignedText(benchmark::State& state) {
  const std::string modulus = GetModulusText();
  const std::string signedText = SignedUserInfoParams();
  for (auto _ : state) benchmark::DoNotOptimize(EncryptSignedText(signedText, modulus));
}
BENCHMARK(BM_EncryptSignedText)->Name("encrypted form (RSA + Base64 + %2B)");

// Everything a user-information request computes before its transfer: the
// machine identifier, the signature, the modulus and the encrypted form.
void BM_UserInfoQuery(benchmark::State& state) {
  const TypicalMachine machine;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RequestQuery()
                                 .Field("userid", "1048576")
                                 .Field("mid", GetMachineId())
                                 .Field("log_type", "1")
                                 .Encrypted(SigningKey::Request, GetModulusText()));
  }
}
BENCHMARK(BM_UserInfoQuery)->Name("user information query (all of the above)");

// The login request pair: the key query and the login query, each with its
// machine identifier and signature.
void BM_LoginQueries(benchmark::State& state) {
  const TypicalMachine machine;
  const std::string passwordHash = Md5Hex("correct horse battery staple");
  for (auto _ : state) {
    std::string key;
    AppendField(key, "mid", GetMachineId());
    AppendField(key, "email", "reader@example.test");
    key += SignParams(key, SigningKey::Request);
    std::string login = BuildCommonAccountBlock("reader@example.test");
    AppendField(login, "log_type", "1");
    AppendField(login, "password", passwordHash);
    login += "log_key=0123456789abcdef&";
    AppendField(login, "product", "4");
    login += SignParams(login, SigningKey::Request);
    benchmark::DoNotOptimize(AnsiToUtf8(key));
    benchmark::DoNotOptimize(login);
  }
}
BENCHMARK(BM_LoginQueries)->Name("login queries (key and login)");

// The host reading a login result: the code, the user id and the account.
void BM_AccessorsLoginResult(benchmark::State& state) {
  NetChar text[] = u"0&1048576&Reader&reader@example.test";
  for (auto _ : state) {
    benchmark::DoNotOptimize(NetSDK_GetInt(text, 0));
    NetChar* userId = NetSDK_GetParamsW(text, 1);
    NetChar* account = NetSDK_GetParamsW(text, 3);
    benchmark::DoNotOptimize(userId);
    benchmark::DoNotOptimize(account);
    NetSDK_Free(userId);
    NetSDK_Free(account);
  }
}
BENCHMARK(BM_AccessorsLoginResult)->Name("accessors: login result (3 fields)");

// One reward item, split on "<?>".
void BM_AccessorsRewardItem(benchmark::State& state) {
  NetChar text[] = u"Li<?>Twelve months<?>";
  for (auto _ : state) {
    NetChar* name = NetSDK_GetUp_ParamsW(text, 0);
    NetChar* meal = NetSDK_GetUp_ParamsW(text, 1);
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(meal);
    NetSDK_Free(name);
    NetSDK_Free(meal);
  }
}
BENCHMARK(BM_AccessorsRewardItem)->Name("accessors: reward item (2 fields)");

}  // namespace
}  // namespace orvu

BENCHMARK_MAIN();

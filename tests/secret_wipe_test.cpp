// No plain key survives in freed memory: while the library signs and
// encrypts, every block that goes back through the C++ allocator (the
// library's texts and their conversions) is searched for the plain signing
// texts and the AES key, whole, in part or as UTF-16, before it is freed.
// OpenSSL's own contexts wipe themselves when they are freed.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "codec/crypto.h"
#include "workers/request_fields.h"
#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "tests/support/dev_settings.h"

namespace {

struct Needle {
  std::string bytes;
  const char* what;
};

std::atomic<bool> gWatching{false};
std::atomic<int> gFound{0};
std::vector<Needle>* gNeedles = nullptr;  // set up before watching starts
const char* gLastFound = nullptr;

void Inspect(void* block) {
  if (!block || !gWatching.load(std::memory_order_acquire)) return;
  const std::size_t size = malloc_usable_size(block);
  for (const Needle& needle : *gNeedles) {
    if (memmem(block, size, needle.bytes.data(), needle.bytes.size())) {
      gLastFound = needle.what;
      gFound.fetch_add(1);
    }
  }
}

void* Allocate(std::size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

void Release(void* block) {
  Inspect(block);
  std::free(block);
}

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

TEST(SecretWipeTest, NoPlainKeyIsLeftInFreedMemory) {
  const auto& settings = orvu::testing::BuildDevSettings();
  std::vector<Needle> needles = {
      {settings.signingKey, "signing key"},
      {settings.signingKey.substr(0, 12), "signing key, start"},
      {Utf16(settings.signingKey.substr(0, 8)), "signing key as UTF-16"},
      {settings.paySigningText.substr(0, 12), "pay signing text, start"},
      {Utf16(settings.paySigningText.substr(0, 8)), "pay signing text as UTF-16"},
      {settings.aesKey.substr(0, 16), "AES key, first half"},
      {settings.aesKey.substr(16), "AES key, second half"},
  };
  gNeedles = &needles;
  const std::vector<std::string> params = {
      "", "mid=0123456789abcdef0123456789abcdef&", std::string(300, 'p') + "&",
      "nickname=\xE5\xA5\xBD&",  // not ASCII: converted before it is digested
  };
  NetChar crypto[NETSDK_GETCRYPTO_BUFFER_CAPACITY(64, 16)];

  gWatching.store(true, std::memory_order_release);
  for (const std::string& text : params) {
    for (const orvu::SigningKey key : {orvu::SigningKey::Request, orvu::SigningKey::PayService}) {
      const std::string pair = orvu::SignParams(text, key);
      EXPECT_EQ(pair.size(), 37u);
    }
  }
  const std::string modulus = orvu::GetModulusText();
  const orvu::EncryptedForm form = orvu::EncryptSignedText("userid=7&flag=0123&", modulus);
  NetSDK_SetUserID(u"10086");
  NetSDK_GetCrypto(crypto, u"2");
  gWatching.store(false, std::memory_order_release);

  EXPECT_EQ(modulus.size(), 320u);
  EXPECT_GT(form.text.size(), 100u);
  EXPECT_GT(std::char_traits<NetChar>::length(crypto), 100u);
  EXPECT_EQ(gFound.load(), 0) << "last found: " << (gLastFound ? gLastFound : "");
}

}  // namespace

// The C++ allocator on malloc, so that every freed block passes Release.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

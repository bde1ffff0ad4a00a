// The cryptographic primitives against OpenSSL used directly, and the key
// material the build stores.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <string>

#include "codec/build_settings.h"
#include "codec/crypto.h"
#include "codec/text_convert.h"
#include "tests/support/dev_settings.h"
#include "tests/support/local_server.h"
#include "tests/support/rsa_keys.h"

namespace orvu {
namespace {

using testing::BuildDevSettings;

// The public key file's modulus as decimal digits, the form RsaEncrypt takes. One test compares
// the stored block with it, another searches the library for pieces of it.
std::string ParameterKeyModulus() { return testing::DecimalModulus(BuildDevSettings().publicKeyPath); }
std::string ServerKeyPath() { return testing::CredentialsDir() + "/server.key"; }  // RSA 2048

// XorText reads its input as zero-terminated text and XORs each byte with the key. With key 0x01,
// 'a' (0x61) becomes 0x60, a backquote, while 'b' and 'c' swap.
TEST(XorTextTest, ScramblesStopsAtZeroAndIsItsOwnInverse) {
  struct Case {
    std::string stored;
    unsigned char key;
    std::string expected;
  };
  const Case cases[] = {
      {"", 0x5A, ""},
      {"abc", 0x01, "`cb"},
      {std::string("ab\0cd", 5), 0x20, "AB"},
      {"\x7f\x80", 0xFF, "\x80\x7f"},
  };
  for (const auto& c : cases) {
    const std::string once = XorText(c.stored, c.key);
    EXPECT_EQ(once, c.expected);
    // The second pass restores only what stood before the zero byte, so "ab\0cd" comes back as
    // "ab". Where there is no zero, find gives npos and substr keeps the whole text. A byte equal
    // to the key would scramble to zero and end the second pass early, so no case holds one.
    EXPECT_EQ(XorText(once, c.key), c.stored.substr(0, c.stored.find('\0')));
  }
}

// Empty text has a digest of its own and does not give an empty string. The last case expects the
// digest of "a" alone.
TEST(Md5HexTest, KnownDigestsInLowerCase) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {std::string("a\0b", 3), "0cc175b9c0f1b6a831c399e269772661"},  // ends at the zero byte
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest);
}

TEST(ModulusTextTest, StoredBlockDecryptsToThePublicModulusAndZeroBytes) {
  const std::string expected = ParameterKeyModulus();
  ASSERT_FALSE(expected.empty());
  const std::string modulus = GetModulusText();
  ASSERT_EQ(modulus.size(), build_settings::kModulusBlockBytes);
  EXPECT_EQ(modulus.substr(0, expected.size()), expected);
  // The digits come first and zero bytes fill the rest. The literal 320 has to equal
  // kModulusBlockBytes. A 1024-bit modulus has 308 or 309 digits, which leaves 12 or 11 zeros.
  EXPECT_EQ(modulus.substr(expected.size()), std::string(320 - expected.size(), '\0'));
  // A second call must give the same text, so decrypting may not alter the stored block.
  EXPECT_EQ(GetModulusText(), modulus);
}

// Encrypts with OpenSSL directly, so AesCbcDecrypt is checked against an independent counterpart.
// The plain text must be a multiple of 16 bytes and the key at least 32 bytes long, because the
// cipher reads 32 bytes from the pointer whatever the string's size.
std::string AesEncrypt(const std::string& plain, const std::string& key) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  std::string cipher(plain.size(), '\0');
  int written = 0;
  int last = 0;
  EVP_EncryptInit_ex2(context, EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(key.data()),
                      reinterpret_cast<const unsigned char*>(BuildDevSettings().aesIv.data()),
                      nullptr);
  // Padding is on by default and would add a block: 48 bytes of input would give 64, past the end
  // of `cipher`, which is only as long as the plain text.
  EVP_CIPHER_CTX_set_padding(context, 0);
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(cipher.data()), &written,
                    reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  // With padding off and whole blocks, nothing is left for this call to write, and `last` stays 0.
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(cipher.data()) + written, &last);
  EVP_CIPHER_CTX_free(context);
  return cipher;
}

TEST(AesCbcDecryptTest, DecryptsWholeBlocksAndAppends) {
  const std::string key = "0123456789abcdefghijklmnopqrstuv";
  // Three blocks of 16 bytes. The middle one is all zeros, so the test fails if decryption stops
  // at a zero byte or strips zeros.
  const std::string plain = std::string("sixteen bytes!!!") + std::string(16, '\0') + "and sixteen more";
  std::string output = "kept";
  ASSERT_TRUE(AesCbcDecrypt(AesEncrypt(plain, key), key, output));
  EXPECT_EQ(output, "kept" + plain);
  // Only the first 32 bytes of the key count.
  output.clear();
  ASSERT_TRUE(AesCbcDecrypt(AesEncrypt(plain, key), key + "ignored", output));
  EXPECT_EQ(output, plain);
}

// The first two cases miss a limit by one byte: a key of 31 instead of 32, and data of 33 instead
// of 32. The third has both data and key empty, so it does not show what empty data does with a
// full key.
TEST(AesCbcDecryptTest, RefusesAShortKeyOrAPartialBlockAndLeavesTheOutput) {
  const std::string key(32, 'k');
  const struct {
    std::string data;
    std::string key;
  } cases[] = {{std::string(32, 'x'), key.substr(0, 31)}, {std::string(33, 'x'), key}, {"", ""}};
  for (const auto& c : cases) {
    std::string output = "kept";
    EXPECT_FALSE(AesCbcDecrypt(c.data, c.key, output));
    EXPECT_EQ(output, "kept");
  }
}

// PKCS #1 v1.5 padding takes 11 bytes of each block, so a 128-byte modulus carries 117 bytes per
// chunk and a 256-byte one carries 245. Every started chunk costs a full block: 235 bytes is 117 +
// 117 + 1, three blocks or 384 bytes. Empty text succeeds and adds nothing.
TEST(RsaEncryptTest, ChunksAtModulusLengthMinusElevenAndDecryptsBack) {
  struct Case {
    std::string keyPath;
    std::size_t plainBytes;
    std::size_t cipherBytes;
  };
  const std::string parameterKey = BuildDevSettings().privateKeyPath;
  const Case cases[] = {
      {parameterKey, 0, 0},     {parameterKey, 1, 128},   {parameterKey, 117, 128},
      {parameterKey, 118, 256}, {parameterKey, 234, 256}, {parameterKey, 235, 384},
      {ServerKeyPath(), 245, 256}, {ServerKeyPath(), 246, 512}, {ServerKeyPath(), 491, 768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyPath + " " + std::to_string(c.plainBytes));
    WideString plain;
    // ASCII letters take one UTF-8 byte each, so the character count equals the byte count that
    // the chunk limits apply to.
    for (std::size_t i = 0; i < c.plainBytes; ++i) plain.push_back(static_cast<NetChar>('a' + i % 26));
    // The leading "x" shows that the cipher text is appended. The size check counts it and the
    // decryption skips it.
    std::string cipher = "x";
    ASSERT_TRUE(RsaEncrypt(plain, testing::DecimalModulus(c.keyPath), cipher));
    ASSERT_EQ(cipher.size(), 1 + c.cipherBytes);
    EXPECT_EQ(testing::RsaDecryptChunks(cipher.substr(1), c.keyPath), WideToUtf8(plain));
  }
}

TEST(RsaEncryptTest, EncryptsTheUtf8FormWithRandomPadding) {
  const WideString cjk(40, u'\u4F60');  // 3 UTF-8 bytes each: 120 bytes, two chunks
  const std::string modulus = GetModulusText();
  std::string first;
  std::string second;
  ASSERT_TRUE(RsaEncrypt(cjk, modulus, first));
  ASSERT_TRUE(RsaEncrypt(cjk, modulus, second));
  // The limit applies to UTF-8 bytes, not characters: 40 characters would fit one chunk of 117,
  // but their 120 bytes go as 117 + 3 in two blocks of 128.
  EXPECT_EQ(first.size(), 256u);
  // Random padding makes equal input encrypt differently each time, so these tests decrypt the
  // result instead of comparing it with fixed bytes.
  EXPECT_NE(first, second);
  const auto plain = testing::RsaDecryptChunks(first, BuildDevSettings().privateKeyPath);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->size(), 120u);
  EXPECT_EQ(Utf8ToWide(*plain), cjk);
}

TEST(RsaEncryptTest, UnusableModulusFailsWithoutOutput) {
  // The first three are not numbers. The last two are, but they fill one and two bytes, which
  // leaves no room for the 11 bytes of padding.
  for (const std::string modulus : {"", "abc", "-", "5", "3233"}) {
    std::string output = "kept";
    EXPECT_FALSE(RsaEncrypt(u"data", modulus, output)) << modulus;
    EXPECT_EQ(output, "kept") << modulus;
  }
}

TEST(RsaEncryptTest, AnEncryptionNoLongerWantedEndsUnfinished) {
  const WideString longText(117 * 1000, u'7');  // a thousand chunks
  const std::string modulus = GetModulusText();
  std::string output;
  int asked = 0;
  // The callback answers true to the first question and false to the second, and must not be asked
  // again after that. Unlike a refused modulus, a stopped run can leave finished chunks in the
  // output although it returns false.
  EXPECT_FALSE(RsaEncrypt(longText, modulus, output, [&] { return ++asked < 2; }));
  EXPECT_EQ(asked, 2);
  // Only the chunks made before the second question; each is k bytes.
  EXPECT_LT(output.size(), 128u * 1000 / 2);
  EXPECT_EQ(output.size() % 128, 0u);
  std::string whole;
  EXPECT_TRUE(RsaEncrypt(longText, modulus, whole, [] { return true; }));
  EXPECT_EQ(whole.size(), 128u * 1000);
}

// 0xFB 0xFF 0xBF splits into the six-bit values 62, 63, 62, 63 and so reaches both "+" and "/".
// The two zero bytes show that the encoder goes by the string's size, whereas Md5Hex stops at a
// zero.
TEST(Base64EncodeTest, StandardAlphabetPaddedOnOneLine) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.bytes), c.text);
  // Every started group of 3 bytes gives 4 characters: 128 bytes make 43 groups, hence 172. The
  // sizes are those of one, two and three RSA blocks with a 128-byte modulus.
  for (const auto& [bytes, length] : {std::pair{128u, 172u}, {256u, 344u}, {384u, 512u}}) {
    const std::string text = Base64Encode(std::string(bytes, '\xA5'));
    EXPECT_EQ(text.size(), length);
    EXPECT_EQ(text.find('\n'), std::string::npos);
  }
}

TEST(ScopedWipeTest, OverwritesTheSecretWhenTheScopeEnds) {
  std::string secret = "plain key";
  { const ScopedWipe wipe(secret); }
  // The string keeps its length of 9 and only its bytes become zero. The wipe works on the
  // caller's string, not on a copy.
  EXPECT_EQ(secret, std::string(9, '\0'));
}

// The shared library must not carry any plain key, the pay service's
// signing text or the modulus digits.
TEST(BuildSettingsTest, PlainKeyMaterialNeverAppearsInTheLibrary) {
  std::ifstream in(ORVU_TEST_SHARED_LIBRARY, std::ios::binary);
  ASSERT_TRUE(in);
  const std::string library((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file read empty or cut short would pass every "not found" check below, so its size is
  // checked first.
  ASSERT_GT(library.size(), 10000u);
  const auto& settings = BuildDevSettings();
  const std::string modulus = ParameterKeyModulus();
  // This also keeps substr(150, 24) within the digits.
  ASSERT_GT(modulus.size(), 300u);
  // Halves and beginnings are searched separately, because a key stored in pieces would not be
  // found by a search for the whole.
  const struct {
    const char* what;
    std::string text;
  } secrets[] = {
      {"signing key", settings.signingKey},
      {"pay signing text", settings.paySigningText},
      {"AES key", settings.aesKey},
      {"AES key, first half", settings.aesKey.substr(0, 16)},
      {"AES key, second half", settings.aesKey.substr(16)},
      {"AES initialisation vector", settings.aesIv},
      {"signing key, start", settings.signingKey.substr(0, 12)},
      {"pay signing text, start", settings.paySigningText.substr(0, 12)},
      {"modulus digits, start", modulus.substr(0, 24)},
      {"modulus digits, middle", modulus.substr(150, 24)},
  };
  for (const auto& secret : secrets) {
    // Searching for an empty string succeeds at position 0 and would report a leak that is not
    // there.
    ASSERT_FALSE(secret.text.empty()) << secret.what;
    EXPECT_EQ(library.find(secret.text), std::string::npos) << secret.what;
  }
  // What the library does hold: the scrambled forms.
  const auto* iv = reinterpret_cast<const char*>(build_settings::kScrambledAesIv);
  // Finding these shows that the search works on this file. The vector is searched by its length,
  // the signing key up to its terminating zero.
  EXPECT_NE(library.find(std::string(iv, build_settings::kAesIvBytes)), std::string::npos);
  EXPECT_NE(library.find(reinterpret_cast<const char*>(build_settings::kScrambledSigningKey)),
            std::string::npos);
}

TEST(BuildSettingsTest, StoredFormsUnscrambleToThePlainSettings) {
  const auto& settings = BuildDevSettings();
  const auto text = [](const unsigned char* stored) { return reinterpret_cast<const char*>(stored); };
  EXPECT_EQ(XorText(text(build_settings::kScrambledAesKey), build_settings::kAesKeyScramble),
            settings.aesKey);
  EXPECT_EQ(XorText(text(build_settings::kScrambledSigningKey), build_settings::kSigningKeyScramble),
            settings.signingKey);
  EXPECT_EQ(XorText(text(build_settings::kScrambledPaySigningText),
                    build_settings::kSigningKeyScramble),
            settings.paySigningText);
  std::string iv;
  // The vector is unscrambled byte by byte because XorText stops at a zero, which a stored byte is
  // whenever the plain byte equals the scramble key.
  for (const unsigned char byte : build_settings::kScrambledAesIv) {
    iv.push_back(static_cast<char>(byte ^ build_settings::kAesKeyScramble));
  }
  EXPECT_EQ(iv, settings.aesIv);
}

}  // namespace
}  // namespace orvu

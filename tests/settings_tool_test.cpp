// The build's settings tool refuses key material the library could not
// store, with a message that names the problem.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/dev_settings.h"
#include "tests/support/local_server.h"
#include "tests/support/scoped_registry.h"

namespace {

using orvu::testing::BuildDevSettings;

// What one run of the tool gave back: how it ended and everything it printed, with standard error
// merged into standard output so that a test can look for an error message in one string.
struct ToolResult {
  // The wait status from pclose, not the plain exit code: on Linux an exit code of 1 arrives here
  // as 256. The tests therefore compare it with 0 alone. It is -1 when the pipe could not be
  // opened.
  int status;
  std::string output;
};

// Runs the tool through the shell and waits for it to end. The arguments go into the command line
// unquoted, so paths passed here must be free of spaces and shell characters.
ToolResult RunTool(const std::string& arguments) {
  const std::string command = std::string(ORVU_TEST_SETTINGS_TOOL) + " " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  // A line longer than 511 characters comes in several pieces, which are joined again in `output`,
  // so the size limits nothing but the single read.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // The loop has read to the end of the output by now, so closing the pipe cannot cut the tool off
  // while it is still writing.
  return {pclose(pipe), output};
}

// Takes the private key in one PEM file and writes its public half to another. It returns void
// because the ASSERT macros need that; a failed one leaves this helper but not the test that
// called it.
void WritePublicKey(const std::string& privatePath, const std::string& publicPath) {
  std::FILE* in = std::fopen(privatePath.c_str(), "r");
  ASSERT_NE(in, nullptr);
  EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
  std::fclose(in);
  ASSERT_NE(key, nullptr);
  std::FILE* out = std::fopen(publicPath.c_str(), "w");
  ASSERT_NE(out, nullptr);
  PEM_write_PUBKEY(out, key);
  std::fclose(out);
  EVP_PKEY_free(key);
}

// Makes a new RSA key with the given modulus size and public exponent and writes its public half
// as PEM, for keys that are well formed yet outside what the tool accepts.
void WriteGeneratedKey(const std::string& publicPath, int bits, unsigned long exponent) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  ASSERT_NE(context, nullptr);
  EVP_PKEY* key = nullptr;
  // Holds whatever exponent the caller passed, which is 3 in one call and 65537 in the other.
  BIGNUM* three = BN_new();
  BN_set_word(three, exponent);
  // Has to come before the two setters below, which apply to a key generation already begun on
  // this context.
  ASSERT_EQ(EVP_PKEY_keygen_init(context), 1);
  EVP_PKEY_CTX_set_rsa_keygen_bits(context, bits);
  // The "set1" form copies the number, so `three` still belongs to this function and is freed
  // below.
  EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context, three);
  ASSERT_EQ(EVP_PKEY_generate(context, &key), 1);
  std::FILE* out = std::fopen(publicPath.c_str(), "w");
  PEM_write_PUBKEY(out, key);
  std::fclose(out);
  EVP_PKEY_free(key);
  BN_free(three);
  EVP_PKEY_CTX_free(context);
}

// Every test starts from a complete set of valid values and changes one thing, so a refusal can be
// traced to that change.
class SettingsToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& settings = BuildDevSettings();
    // Both schemes appear here, and each address ends in the "/" that the tool demands.
    services_ = {
        {"passport", "https://127.0.0.1:1/passport/"},
        {"pay", "http://127.0.0.1:1/pay/"},
        {"reader", "http://127.0.0.1:1/reader/"},
        {"ca_file", ""},
    };
    // These values meet the limits that the tests below break one by one: 32 characters for
    // aes_key, 16 for aes_iv, 27 for signing_key and pay_signing_text. The AES key must also not
    // contain its scramble byte 0x5A ("Z"), nor the two signing texts theirs, 0x3C ("<").
    keys_ = {
        {"rsa_public_key", settings.publicKeyPath},
        {"aes_key", settings.aesKey},
        {"aes_iv", "0123456789abcdef"},
        {"aes_key_scramble", "0x5A"},
        {"signing_key_scramble", "0x3C"},
        {"signing_key", settings.signingKey},
        {"pay_signing_text", settings.paySigningText},
    };
  }

  // Writes the settings with one key of [keys] changed ("" value: the key
  // left out), followed by `extra` lines.
  std::string Write(const std::string& key, const std::string& value,
                    const std::string& extra = "") {
    // With an empty `key` no name matches, so Write("", "") gives the valid settings unchanged.
    return WriteSections(services_, key, value, extra);
  }
  // The same with one key of [services] changed.
  std::string WriteService(const std::string& key, const std::string& value) {
    // Works on a copy, so the next row of a test's table starts from the valid addresses again.
    std::map<std::string, std::string> services = services_;
    services[key] = value;
    return WriteSections(services, "", "", "");
  }

  orvu::testing::TempDir dir_;
  std::map<std::string, std::string> services_;
  std::map<std::string, std::string> keys_;

 private:
  // Writes to the same settings.ini on each call and returns its path. A later call replaces the
  // earlier file, so the tool has to run on one variant before the next is written.
  std::string WriteSections(const std::map<std::string, std::string>& services,
                            const std::string& key, const std::string& value,
                            const std::string& extra) {
    const std::string path = (dir_.Path() / "settings.ini").string();
    // The stream is closed when this function returns, so the whole text is on disk before the
    // caller starts the tool.
    std::ofstream out(path, std::ios::trunc);
    out << "[services]\n";
    // Unlike the keys below, an empty service is still written: ca_file appears as a name with
    // nothing after the equals sign.
    for (const auto& [name, current] : services) out << name << " = " << current << "\n";
    out << "[keys]\n";
    for (const auto& [name, current] : keys_) {
      const std::string written = name == key ? value : current;
      // An empty value drops the line altogether. That is how the pay_signing_text row with ""
      // leads to the message "not 0".
      if (!written.empty()) out << name << " = " << written << "\n";
    }
    // Lands after the last key, so lines without a section header of their own still count as part
    // of [keys].
    out << extra;
    return path;
  }
};

TEST_F(SettingsToolTest, ValidSettingsPassAndNameTheFilesTheyUse) {
  const ToolResult result = RunTool("check " + Write("", ""));
  EXPECT_EQ(result.status, 0) << result.output;
  // Success alone is not enough: the output must also show which public key file was used.
  EXPECT_NE(result.output.find(BuildDevSettings().publicKeyPath), std::string::npos) << result.output;
}

TEST_F(SettingsToolTest, UnstorableKeyMaterialFailsWithAClearMessage) {
  const std::string bigKey = (dir_.Path() / "big.pem").string();
  // A 2048-bit modulus has 617 decimal digits (2048 x 0.30103 = 616.5, rounded up), which is over
  // the limit of 320.
  WritePublicKey(orvu::testing::CredentialsDir() + "/server.key", bigKey);  // 2048 bits
  const std::string exponentThree = (dir_.Path() / "e3.pem").string();
  // At 1024 bits the modulus has 309 digits and fits, so the exponent is the one thing left to
  // refuse.
  WriteGeneratedKey(exponentThree, 1024, 3);
  const std::string smallKey = (dir_.Path() / "small.pem").string();
  // 768 bits are 96 bytes. The exponent is the accepted one here, so the refusal has to come from
  // the size.
  WriteGeneratedKey(smallKey, 768, 65537);
  // Rows that put "Z" or "<" in front first drop one character, which keeps the length right and
  // leaves the scramble byte as the sole error. Likewise "0123456789abcde-" has 16 characters and
  // fails on the "-", while the row after it has 15.
  const struct {
    std::string key;
    std::string value;
    std::string message;
  } cases[] = {
      {"rsa_public_key", bigKey, "617 decimal digits, more than the 320"},
      {"rsa_public_key", exponentThree, "public exponent 65537"},
      {"rsa_public_key", smallKey, "the modulus is 96 bytes long"},
      {"rsa_public_key", "missing.pem", "cannot read rsa_public_key"},
      {"rsa_public_key", orvu::testing::CredentialsDir() + "/dev-ca.pem", "cannot read rsa_public_key"},
      {"aes_key", "Z" + keys_["aes_key"].substr(1), "aes_key holds the byte 0x5A"},
      {"aes_key", keys_["aes_key"].substr(1), "aes_key must be exactly 32 characters, not 31"},
      {"aes_iv", "0123456789abcde-", "aes_iv must be exactly 16 ASCII letters and digits"},
      {"aes_iv", "0123456789abcde", "aes_iv must be exactly 16"},
      {"signing_key", "<" + keys_["signing_key"].substr(1), "signing_key holds the byte 0x3C"},
      {"signing_key", keys_["signing_key"] + "x", "signing_key must be exactly 27 characters, not 28"},
      {"pay_signing_text", "<" + keys_["pay_signing_text"].substr(1), "pay_signing_text holds the byte 0x3C"},
      {"pay_signing_text", "", "pay_signing_text must be exactly 27 characters, not 0"},
      {"aes_key_scramble", "0x00", "aes_key_scramble must lie between"},
      {"signing_key_scramble", "sixty", "signing_key_scramble must be a byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " = " + c.value);
    const ToolResult result = RunTool("check " + Write(c.key, c.value));
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  // Generating validates the same way and writes nothing.
  const std::string out = (dir_.Path() / "out.cpp").string();
  // The output path follows the settings path. The key "short" has 5 characters instead of 32.
  const ToolResult result = RunTool("generate " + Write("aes_key", "short") + " " + out);
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.output.find("aes_key must be exactly 32"), std::string::npos) << result.output;
  // Opening a file that does not exist leaves the stream in a failed state, so this shows that no
  // output was created.
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST_F(SettingsToolTest, ServiceAddressesAreHttpOrHttpsWithAHostAndATrailingSlash) {
  const struct {
    std::string key;
    std::string value;
    std::string message;
  } cases[] = {
      {"pay", "file:///etc/pay/", "[services] pay = 'file:///etc/pay/': the scheme must be http or https, not file"},
      {"reader", "gopher://127.0.0.1/reader/", "the scheme must be http or https, not gopher"},
      {"passport", "127.0.0.1/passport/", "the scheme must be http or https, not none"},
      {"passport", "https:///passport/", "[services] passport = 'https:///passport/': it has no host"},
      {"pay", "http://127.0.0.1:1/pay", "[services] pay = 'http://127.0.0.1:1/pay': its path must end with \"/\""},
      {"reader", "http://127.0.0.1:1", "its path must end with \"/\""},
      {"pay", "http://127.0.0.1:1/pay/?x=/", "it must not have a query or fragment"},
      {"pay", "http://127.0.0.1:99999/pay/", "[services] pay = 'http://127.0.0.1:99999/pay/': Port out of range"},
      {"reader", "http://a b/reader/", "holds a space or a control character"},
      {"pay", "http://me:pw@127.0.0.1/pay/", "must not carry a user name or password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " = " + c.value);
    const std::string path = WriteService(c.key, c.value);
    const ToolResult result = RunTool("check " + path);
    EXPECT_NE(result.status, 0);
    // One line, naming the file.
    EXPECT_EQ(result.output.rfind("settings: " + path + ": ", 0), 0u) << result.output;
    // Exactly one newline means that the tool stops at one problem and adds no usage text or
    // second error.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  // Upper case in the scheme and host is accepted, and so are an IPv6 host in brackets and a path
  // that is just "/".
  for (const char* good : {"HTTPS://Example.TEST/a/b/", "http://[::1]:8080/"}) {
    SCOPED_TRACE(good);
    EXPECT_EQ(RunTool("check " + WriteService("pay", good)).status, 0);
  }
}

TEST_F(SettingsToolTest, HandOffOriginsAreCheckedAndWrittenInTheirPlainForm) {
  const struct {
    std::string extra;
    std::string message;
  } bad[] = {
      {"[handoff]\norigins = https://a.test/path\n", "[handoff] origins: 'https://a.test/path': an origin is scheme://host[:port], with no path"},
      {"[handoff]\norigins = https://a.test ftp://b.test\n", "[handoff] origins: 'ftp://b.test': the scheme must be http or https, not ftp"},
      {"[handoff]\norigins = https://a.test:0x50\n", "[handoff] origins: 'https://a.test:0x50'"},
      {"[handoff]\norigins =\n", "[handoff] origins: empty"},
      {"[handoff]\norigin = https://a.test\n", "[handoff] origin: unknown key"},
      {"[handoff]\norigins = https://a.test\n[handoff]\n", "line 16: section [handoff] is given twice"},
      {"[services]\n", "section [services] is given twice"},
      {"aes_iv = again\n", "[keys] aes_iv is given twice"},
      {"just words\n", "not a [section] or a 'key = value' line"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.extra);
    const std::string path = Write("", "", c.extra);
    const ToolResult result = RunTool("check " + path);
    EXPECT_NE(result.status, 0);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a test for a prefix.
    EXPECT_EQ(result.output.rfind("settings: " + path + ": ", 0), 0u) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  // Letter case and default ports stay as the host wrote them, but in lower case.
  const std::string out = (dir_.Path() / "out.cpp").string();
  const std::string path =
      Write("", "", "[handoff]\norigins = HTTPS://Pay.Example.TEST  http://127.0.0.1:8080\n");
  ASSERT_EQ(RunTool("generate " + path + " " + out).status, 0);
  const std::string generated = orvu::testing::ReadTextFile(out);
  // The two spaces between the origins in the settings have become one, and port 8080 is kept.
  EXPECT_NE(generated.find("kHandoffOrigins[] = \"https://pay.example.test http://127.0.0.1:8080\";"),
            std::string::npos)
      << generated;
  // Without the section the library takes the passport's and the pay service's.
  ASSERT_EQ(RunTool("generate " + Write("", "") + " " + out).status, 0);
  // `out` is used again, so this reads the text of the second run, where the list is empty.
  EXPECT_NE(orvu::testing::ReadTextFile(out).find("kHandoffOrigins[] = \"\";"), std::string::npos);
}

// The refused values come first, checked by message; the accepted ones are then followed into the
// generated source.
TEST_F(SettingsToolTest, TheProxySettingIsTheSystemsNoneOrOneProxy) {
  const struct {
    std::string extra;
    std::string message;
  } bad[] = {
      {"[network]\nproxy = direct\n", "[network] proxy = 'direct': system, none or a proxy address"},
      {"[network]\nproxy = ftp://p.test:21\n", "not scheme ftp"},
      {"[network]\nproxy = http://p.test\n", "names its host and port"},
      {"[network]\nproxy = http://p.test:3128/path\n", "a proxy address has no path"},
      {"[network]\nproxies = none\n", "[network] proxies: unknown key"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.extra);
    const std::string path = Write("", "", c.extra);
    const ToolResult result = RunTool("check " + path);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  const std::string out = (dir_.Path() / "out.cpp").string();
  // A missing section and "system" both give the empty text, whereas "none" is passed on as a
  // word, so the two cases stay distinct in the generated code. A user name and password in the
  // proxy address are kept as written.
  const struct {
    std::string extra;
    std::string generated;
  } good[] = {
      {"", "kProxy[] = \"\";"},
      {"[network]\nproxy = system\n", "kProxy[] = \"\";"},
      {"[network]\nproxy = none\n", "kProxy[] = \"none\";"},
      {"[network]\nproxy = http://u:p@proxy.test:3128\n", "kProxy[] = \"http://u:p@proxy.test:3128\";"},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.extra);
    // Stops the test if generating fails, since `out` could then still hold the text of the
    // previous row.
    ASSERT_EQ(RunTool("generate " + Write("", "", c.extra) + " " + out).status, 0);
    EXPECT_NE(orvu::testing::ReadTextFile(out).find(c.generated), std::string::npos);
  }
}

TEST_F(SettingsToolTest, DevelopmentSettingsAreFreshAndValid) {
  const std::string first = (dir_.Path() / "first.ini").string();
  const std::string second = (dir_.Path() / "second.ini").string();
  ASSERT_EQ(RunTool("dev-settings " + first).status, 0);
  ASSERT_EQ(RunTool("dev-settings " + second).status, 0);
  // Two separate runs must differ in each of these three values, which shows that they are not
  // fixed defaults.
  for (const char* key : {"aes_key", "signing_key", "pay_signing_text"}) {
    const std::string value = orvu::testing::IniValue(first, "keys", key);
    EXPECT_FALSE(value.empty()) << key;
    EXPECT_NE(value, orvu::testing::IniValue(second, "keys", key)) << key;
  }
  // Written once: a second run keeps the keys.
  const std::string before = orvu::testing::IniValue(first, "keys", "signing_key");
  // Running on a file that already exists must count as success, not as an error, and the
  // comparison below shows that the signing key survived.
  ASSERT_EQ(RunTool("dev-settings " + first).status, 0);
  EXPECT_EQ(orvu::testing::IniValue(first, "keys", "signing_key"), before);
}

}  // namespace

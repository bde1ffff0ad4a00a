// The readers of the two membership answers over any body, as the record
// worker hands it over (UTF-8 converted to the ANSI code page) and as raw
// ANSI bytes: every record is its fixed fields, each closed by "<;>".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codec/text_convert.h"
#include "data/membership_records.h"
#include "fuzz/fuzz_text.h"
#include "platform/test_control.h"

namespace {

void ExpectRecord(const orvu::WideString& record) {
  if (!orvu::fuzz::EndsWith(record, u"<;>")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const unsigned kCodePages[] = {936, 1252, 65001};
  orvu::platform::SetTestSwitch(orvu::platform::TestSwitch::AnsiCodePage, kCodePages[data[0] % 3]);
  // An exact-size heap copy, so that a read one past the end is caught.
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  body.shrink_to_fit();

  const std::string ansi = orvu::Utf8ToAnsi(body);
  ExpectRecord(orvu::ReadUserInfoRecord(ansi));
  ExpectRecord(orvu::ReadOfficeUserInfoRecord(ansi));
  ExpectRecord(orvu::ReadUserInfoRecord(body));
  ExpectRecord(orvu::ReadOfficeUserInfoRecord(body));
  return 0;
}

// What the reference services make of one request: the service and path it
// reached, its bytes as received, the parameters read from it (decoded or
// decrypted) and the verdict on its signature. The request log of the test
// harness keeps these records; the handlers work from them.
#ifndef ORVU_SERVICES_EXCHANGE_H
#define ORVU_SERVICES_EXCHANGE_H

#include <string>
#include <vector>

namespace orvu::services {

enum class Service { Passport, Pay, Reader };

// "passport", "pay", "reader": also the first segment of the service's path.
const char* ServiceName(Service service);

enum class SignatureVerdict {
  NotSigned,  // a path that carries no flag: uploads, pages, the picture
  Missing,    // the path expects a flag and the request has none
  Valid,      // the flag matches the parameter bytes as received
  ValidAnsi,  // it matches their UTF-8 form read from the ANSI code page
  Invalid,    // it matches neither
};

enum class Decryption {
  NotEncrypted,  // passport requests, uploads, pages
  Decrypted,
  Failed,  // the encrypted form is not Base64, not whole RSA blocks or not ours
};

struct Field {
  std::string name;
  std::string value;
};

// One part of a multipart upload.
struct ReceivedPart {
  std::string name;
  std::string contentType;
  std::string fileName;  // empty when the part announced none (or an empty one)
  std::string bytes;
};

struct ReceivedRequest {
  std::string method;  // "GET", "POST"
  Service service = Service::Passport;
  // The path after the service's base URL, without "?": "officeuser_login",
  // "V2/getuserinfo", "userfeedback".
  std::string path;
  std::string rawQuery;  // the bytes after "?" exactly as received; empty without one
  std::string body;      // a body that is not multipart, as received; see `parts`
  std::string contentType;
  Decryption decryption = Decryption::NotEncrypted;
  // The parameter text the flag covers, flag pair included: for the passport
  // the query with the transport's escapes undone, for the pay and
  // reader-user services the decrypted text.
  std::string plainText;
  std::vector<Field> fields;  // the parameters in order, values decoded
  SignatureVerdict signature = SignatureVerdict::NotSigned;
  std::vector<ReceivedPart> parts;

  bool Has(const std::string& name) const;
  // The first field of that name; empty when there is none.
  std::string Value(const std::string& name) const;
  bool SignatureAccepted() const {
    return signature == SignatureVerdict::Valid || signature == SignatureVerdict::ValidAnsi;
  }
};

}  // namespace orvu::services

#endif

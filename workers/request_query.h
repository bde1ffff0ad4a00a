// The one way a request's query is built: its fields, then the `flag`
// signature over them, then, for the pay and reader-user services, the
// encrypted form of the signed text.
#ifndef ORVU_WORKERS_REQUEST_QUERY_H
#define ORVU_WORKERS_REQUEST_QUERY_H

#include <string>

#include "workers/request_fields.h"

namespace orvu {

class RequestQuery {
 public:
  RequestQuery() = default;

  // name, "=", value, "&"; the value goes as it is.
  RequestQuery& Field(const std::string& name, const std::string& value) {
    AppendField(params_, name, value);
    return *this;
  }
  // A block of fields or a piece of query text of a service's own,
  // inserted as it is.
  RequestQuery& Insert(const std::string& text) {
    params_ += text;
    return *this;
  }

  const std::string& Params() const { return params_; }
  // The fields followed by their signature.
  std::string Signed(SigningKey key) const { return params_ + SignParams(params_, key); }
  // The signed text, encrypted under `modulusText`; see EncryptSignedText.
  [[nodiscard]] EncryptedForm Encrypted(SigningKey key, const std::string& modulusText,
                                        const KeepGoing& keepGoing = {}) const {
    return EncryptSignedText(Signed(key), modulusText, keepGoing);
  }

 private:
  std::string params_;
};

}  // namespace orvu

#endif

// The paths the services answer, what each expects of its parameters and
// how it refuses a request it cannot trust.
#ifndef ORVU_SERVICES_ROUTES_H
#define ORVU_SERVICES_ROUTES_H

#include <functional>
#include <string>

#include "services/exchange.h"
#include "services/settings.h"
#include "services/store.h"

namespace orvu::services {

enum class ParamForm {
  None,            // no parameters read (uploads, the picture)
  Form,            // a browser's form query: "+" is a space, "%" escapes
  SignedQuery,     // passport: the signed parameter text right after "?"
  EncryptedQuery,  // pay and reader-user: one key whose value is the encrypted form
};

enum class SigningText { Request, PayService };

// How a refused request is answered, in the form its client reads.
enum class RefusalForm {
  AccountText,  // "1001&..." (passport)
  ShortNumber,  // "-1", "-2" (pay, reader-user)
  Page,         // an HTML page with status 403 (pages a browser shows)
};

struct Answer {
  Answer() = default;
  Answer(int statusCode, std::string text, std::string type = "text/plain; charset=utf-8")
      : status(statusCode), body(std::move(text)), contentType(std::move(type)) {}

  int status = 200;
  std::string body;
  std::string contentType = "text/plain; charset=utf-8";
  std::string location;  // a redirect when not empty
};

struct ServiceContext {
  Store& store;
  const ServiceKeys& keys;
  std::string dataDir;
  unsigned ansiCodePage = 65001;  // the clients' ANSI code page
  std::function<std::string(Service)> baseUrl;  // the base URL a client reaches the service at
};

// One request as a handler sees it.
struct Call {
  const ReceivedRequest& request;
  ServiceContext& context;

  // The field's value as UTF-8: converted from the clients' ANSI code page
  // when the signature showed the request travelled in it.
  std::string Text(const std::string& name) const;
  std::string BaseUrl(Service service) const { return context.baseUrl(service); }
};

using Handler = Answer (*)(const Call&);

struct Route {
  Service service;
  const char* path;  // after the service's base URL, without "?"
  bool prefix;       // the path starts with it ("userimage/")
  const char* method;
  ParamForm form;
  SigningText signing;
  RefusalForm refusal;
  Handler handle;
};

const Route* FindRoute(Service service, const std::string& path, const std::string& method);

// True, with the refusal in `refusal`, when the route's parameters did not
// decrypt or their flag is missing or wrong.
bool RefuseIfUntrusted(const Route& route, const ReceivedRequest& request, Answer& refusal);

Answer NotFound();

}  // namespace orvu::services

#endif

// Where the library's requests go, the way they take there and which CAs
// it trusts for HTTPS.
#ifndef ORVU_NET_SERVICE_ENDPOINTS_H
#define ORVU_NET_SERVICE_ENDPOINTS_H

#include <optional>
#include <string>

namespace orvu {

struct ServiceEndpoints {
  std::string passportBase;  // HTTPS, ends with "/"
  std::string payBase;       // HTTP, ends with "/"
  std::string readerBase;    // HTTP, ends with "/"
  std::string trustedCaPem;  // empty: the system's certificate store
  // Origins trusted to hand a login or payment result over, space-separated
  // "scheme://host[:port]"; empty: those of the passport and pay services.
  std::string handoffOrigins;
  // The proxy of every transfer: empty for the user's system settings,
  // "none" for a direct connection, or one proxy's address.
  std::string proxy = {};
};

// The build's endpoints, or the test override when one is set; read without
// a copy, and good for the process's life.
const ServiceEndpoints& CurrentEndpoints();

// Tests point the library at their own services; nullopt restores the
// build's values. Not reachable through any export.
void OverrideEndpointsForTesting(std::optional<ServiceEndpoints> endpoints);

}  // namespace orvu

#endif

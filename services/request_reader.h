// Reads a request's parameters the way its route expects them: the signed
// query of the passport, the encrypted form of the pay and reader-user
// services, a browser's form. Fills `fields`, `plainText`, `decryption` and
// `signature` of the record.
#ifndef ORVU_SERVICES_REQUEST_READER_H
#define ORVU_SERVICES_REQUEST_READER_H

#include "services/exchange.h"
#include "services/param_decryption.h"
#include "services/routes.h"
#include "services/settings.h"

namespace orvu::services {

// `route` may be null (a path no route serves): the query is then read as
// a form, for the log.
void ReadParameters(ReceivedRequest& request, const Route* route, const ServiceKeys& keys,
                    const ParamDecryptor& decryptor, unsigned ansiCodePage);

}  // namespace orvu::services

#endif

// Where finished log lines go: one open target shared by every thread.
#ifndef ORVU_DIAG_LOG_SINK_H
#define ORVU_DIAG_LOG_SINK_H

#include <string_view>

#include "diag/log.h"

namespace orvu::diag::detail {

// Writes one whole line (its newline included) and flushes it, so that a
// line is never interleaved with another and survives a crash after it.
void WriteLine(std::string_view line);

// The query field names of the configuration.
FieldNames QueryFieldNames();

}  // namespace orvu::diag::detail

#endif

// Reads the two membership answers into the records handed to the host:
// fields in a fixed order, each followed by "<;>" (the last one too).
#ifndef ORVU_DATA_MEMBERSHIP_RECORDS_H
#define ORVU_DATA_MEMBERSHIP_RECORDS_H

#include <string>

#include "codec/text_convert.h"

namespace orvu {

// The answer is already in the ANSI code page. Only the members of a
// top-level object count; a later member of a name replaces an earlier one,
// and a missing member gives an empty field.

// "usertype", "storagesize", "trafficsize" (integers), "balance" (text).
WideString ReadUserInfoRecord(const std::string& ansiAnswer);
// "usertype" (integer), "expiredate" (text).
WideString ReadOfficeUserInfoRecord(const std::string& ansiAnswer);

}  // namespace orvu

#endif

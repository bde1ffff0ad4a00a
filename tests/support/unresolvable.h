// A host name that never resolves and never leaves the machine: the empty
// label makes the resolver refuse it before any query is sent.
#ifndef ORVU_TESTS_UNRESOLVABLE_H
#define ORVU_TESTS_UNRESOLVABLE_H

namespace orvu::testing {
inline constexpr const char kUnresolvableHost[] = "unresolvable..invalid";
}

#endif

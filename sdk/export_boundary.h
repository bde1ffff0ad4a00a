// The exports' edge: no exception crosses it. A host built with another
// compiler, or in C, cannot catch one, and it would end the host. Work that
// throws (memory exhausted, no thread to be had where nothing else can
// report it) ends where it is, and the export returns `fallback`.
#ifndef ORVU_SDK_EXPORT_BOUNDARY_H
#define ORVU_SDK_EXPORT_BOUNDARY_H

namespace orvu {

template <typename Result, typename Body>
Result AtExportBoundary(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

template <typename Body>
void AtExportBoundary(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace orvu

#endif

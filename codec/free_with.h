// Ownership of an object of a C library that frees it with one function.
#ifndef ORVU_CODEC_FREE_WITH_H
#define ORVU_CODEC_FREE_WITH_H

#include <memory>

namespace orvu {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};

// A unique_ptr that frees its object with `Free`.
template <typename T, auto Free>
using OwnedBy = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace orvu

#endif

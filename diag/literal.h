// A text of the diagnostic log fixed at compile time: an event, a key or a
// word value. No value a request or an answer carries can become one.
#ifndef ORVU_DIAG_LITERAL_H
#define ORVU_DIAG_LITERAL_H

namespace orvu::diag {

class Literal {
 public:
  consteval Literal(const char* text) : text_(text) {}  // NOLINT: implicit on purpose
  const char* c_str() const { return text_; }

 private:
  // A literal kept by the log itself and given back: the current
  // operation's name (diag/operation_scope.h).
  friend Literal CurrentOperation();
  struct Kept {};
  constexpr Literal(Kept, const char* text) : text_(text) {}

  const char* text_;
};

}  // namespace orvu::diag

#endif

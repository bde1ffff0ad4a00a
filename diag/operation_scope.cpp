#include "diag/operation_scope.h"

#include "diag/log.h"

namespace orvu::diag {
namespace {

thread_local const char* t_operation = nullptr;

}  // namespace

OperationScope::OperationScope(Literal name) : named_(Enabled(Level::Error)) {
  if (!named_) return;
  previous_ = t_operation;
  t_operation = name.c_str();
}

OperationScope::~OperationScope() {
  if (named_) t_operation = previous_;
}

Literal CurrentOperation() { return Literal(Literal::Kept{}, t_operation ? t_operation : "-"); }

}  // namespace orvu::diag

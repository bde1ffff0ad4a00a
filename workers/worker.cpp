#include "workers/worker.h"

namespace orvu {

void Worker::Post(Operation operation) {
  const diag::Literal name = operation.name;
  Operation::Unstarted unstarted = operation.unstarted;
  const bool posted = queue_.Post(name, [this, operation = std::move(operation)] {
    if (!operation.opening.empty()) deliver_(operation.opening);
    deliver_(operation.run(transport_));
  });
  if (!posted) deliver_(unstarted());
}

void Worker::BeginCleanUp() {
  if (rule_ != CleanUpRule::DeliverWaiting) queue_.Stop();
}

void Worker::Close() {
  if (rule_ == CleanUpRule::DeliverWaiting) {
    queue_.Finish();
  } else {
    queue_.Close();
  }
}

}  // namespace orvu

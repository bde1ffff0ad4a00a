#include "workers/worker.h"

namespace orvu {

Worker::Worker(const GroupSetUp& setUp) : deliver_(setUp.deliver) {
  if (setUp.ends != nullptr) setUp.ends->Add(*this);
}

void Worker::Post(Operation operation) {
  const diag::Literal name = operation.name;
  // Copied first, because the lambda takes the operation by move and a refused post still needs
  // this.
  Operation::Unstarted unstarted = operation.unstarted;
  const bool posted = queue_.Post(name, [this, operation = std::move(operation)] {
    if (!operation.opening.empty()) deliver_(operation.opening);
    deliver_(operation.run(transport_));
  });
  if (!posted) deliver_(unstarted());
}

void Worker::BeginCleanUp(TransferEnd::Clock::time_point writesUntil) {
  // Stopped first, so ending the running transfer cannot let a waiting operation start.
  queue_.Stop();
  transport_.EndTransfers(writesUntil);
}

void Worker::Close() { queue_.Close(); }

}  // namespace orvu

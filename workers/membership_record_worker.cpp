#include "workers/membership_record_worker.h"

#include "codec/crypto.h"
#include "workers/machine_identity.h"
#include "data/decimal_answer.h"
#include "net/service_endpoints.h"
#include "workers/transfer_failure.h"

namespace orvu {
namespace {

std::string ServiceBase(CMembershipRecordWorker::Form::Service service) {
  const ServiceEndpoints endpoints = CurrentEndpoints();
  return service == CMembershipRecordWorker::Form::Service::Pay ? endpoints.payBase
                                                                : endpoints.readerBase;
}

}  // namespace

CMembershipRecordWorker::~CMembershipRecordWorker() {
  StopStartingOperations();
  queue_.Close();
}

std::string CMembershipRecordWorker::BuildQuery(const std::string& userId) const {
  std::string query;
  AppendField(query, "userid", userId);
  AppendField(query, "mid", GetMachineId());
  if (form_.sendsLogType) AppendField(query, "log_type", "1");
  query += SignParams(query, form_.signingKey);
  EncryptParams(query, GetModulusText());  // the modulus is rebuilt for every request
  return query;
}

void CMembershipRecordWorker::Request(std::string userId) {
  const diag::Literal name =
      form_.service == Form::Service::Reader ? diag::Literal("user-info") : "office-user-info";
  // The encrypted query is built on the queue's thread: the export only queues.
  const bool posted = queue_.Post(name, [this, userId = std::move(userId)] {
    deliver_(RecordRequest{&form_, BuildQuery(userId)}.Run(transport_));
  });
  if (!posted) deliver_({UnstartedTransfer()});
}

Outcomes CMembershipRecordWorker::RecordRequest::Run(Transport& transport) const {
  const Answer answer = transport.Get(ServiceBase(form->service) + form->path + query);
  Outcomes outcomes;
  if (answer.result != TransferResult::Ok) {
    AppendTransferFailure(answer, outcomes);
  } else if (answer.body.size() <= kShortRecordAnswerBytes) {
    outcomes.push_back(Outcome::Values(form->message, 0, ReadDecimalAnswer(answer.body)));
  } else {
    outcomes.push_back(Outcome::Text(form->message, form->readRecord(Utf8ToAnsi(answer.body))));
  }
  return outcomes;
}

}  // namespace orvu

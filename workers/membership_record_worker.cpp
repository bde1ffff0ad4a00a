#include "workers/membership_record_worker.h"

#include "codec/crypto.h"
#include "codec/machine_identity.h"
#include "data/decimal_answer.h"
#include "net/service_endpoints.h"

namespace orvu {
namespace {

// An answer this short is a number of the service, not a record.
constexpr std::size_t kShortAnswerBytes = 2;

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

void CMembershipRecordWorker::StopStartingOperations() {
  // A request still running sends nothing more; one still waiting is dropped.
  SetNotifiers(nullptr, nullptr);
  queue_.Stop();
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
  queue_.Post([this, query = BuildQuery(userId)] { Perform(query); });
}

void CMembershipRecordWorker::Perform(const std::string& query) {
  WholeAnswer answer;
  const std::int16_t result =
      GetWhole(ServiceBase(form_.service) + form_.path, query, failed_.load(), answer);
  if (result != 0) {
    Notify(failed_.load(), result, 0);
    return;
  }
  if (answer.body.size() <= kShortAnswerBytes) {
    Notify(result_.load(), ReadDecimalAnswer(answer.body), 0);
    return;
  }
  resultText_ = form_.readRecord(Utf8ToAnsi(answer.body));
  Notify(result_.load(), 0, reinterpret_cast<std::intptr_t>(resultText_.c_str()));
}

}  // namespace orvu

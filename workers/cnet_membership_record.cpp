#include "workers/cnet_membership_record.h"

#include "codec/crypto.h"
#include "data/decimal_answer.h"
#include "data/membership_records.h"
#include "net/service_endpoints.h"
#include "workers/machine_identity.h"
#include "workers/request_query.h"
#include "workers/transfer_failure.h"

namespace orvu {
namespace {

std::string ServiceBase(RecordForm::Service service) {
  const ServiceEndpoints& endpoints = CurrentEndpoints();
  return service == RecordForm::Service::Pay ? endpoints.payBase : endpoints.readerBase;
}

std::string RecordQuery(const RecordForm& form, const std::string& userId,
                        const Transport& transport) {
  RequestQuery query;
  query.Field("userid", userId).Field("mid", GetMachineId());
  if (form.sendsLogType) query.Field("log_type", "1");
  // The modulus is rebuilt for every request. A form that is not whole
  // goes as it is: the service turns it away as one it cannot decrypt.
  // The clean-up ends a long encryption too: its request would not go.
  return query
      .Encrypted(form.signingKey, GetModulusText(), [&transport] { return !transport.ReadsEnded(); })
      .text;
}

Outcomes FetchRecord(Transport& transport, const RecordForm& form, const std::string& userId) {
  const Answer answer = transport.Get(ServiceBase(form.service) + form.path + RecordQuery(form, userId, transport));
  Outcomes outcomes;
  if (answer.result != TransferResult::Ok) {
    AppendTransferFailure(answer, outcomes);
  } else if (answer.body.size() <= kShortRecordAnswerBytes) {
    outcomes.push_back(Outcome::Values(form.message, 0, ReadDecimalAnswer(answer.body)));
  } else {
    outcomes.push_back(Outcome::Text(form.message, form.readRecord(Utf8ToAnsi(answer.body))));
  }
  return outcomes;
}

}  // namespace

const RecordForm kUserInfoForm{RecordForm::Service::Reader, "readeruser_getuserinfo?userInfo=",
                               /*sendsLogType=*/true,       SigningKey::Request,
                               WM_NETSDK_USERINFO,          &ReadUserInfoRecord,
                               "user-info"};

// Signed with the pay service's own signing text, and without log_type.
const RecordForm kOfficeUserInfoForm{RecordForm::Service::Pay,  "V2/getuserinfo?userInfo=",
                                     /*sendsLogType=*/false,    SigningKey::PayService,
                                     WM_NETSDK_OFFICEUSERINFO,  &ReadOfficeUserInfoRecord,
                                     "office-user-info"};

Operation RecordOperation(const RecordForm& form, std::string userId) {
  return {form.logName,
          [&form, userId = std::move(userId)](Transport& transport) {
            return FetchRecord(transport, form, userId);
          },
          FailedWithoutAnswer};
}

}  // namespace orvu

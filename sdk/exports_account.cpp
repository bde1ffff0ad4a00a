// Account exports: registration, login, logout, password recovery, the
// e-mail check and the login watch. Each returns at once; the outcome
// arrives later as a message to the host window.
#include "codec/crypto.h"
#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "sdk/export_boundary.h"
#include "sdk/manager_lease.h"

namespace {

using orvu::AccountFields;
using orvu::AccountOperation;
using orvu::AnsiFromExport;

// Stores the texts and queues the operation on the account worker; nothing
// without a manager.
void DispatchAccount(AccountOperation operation, const orvu::CNet_Email::FieldWriter& store) {
  orvu::AtExportBoundary([&] {
    const orvu::ManagerLease manager;
    if (!manager) return;
    manager->Groups().email.Dispatch(operation, store);
  });
}

// Passwords are kept only as the MD5 hex of their ANSI bytes.
std::string PasswordHash(const NetChar* password) { return orvu::Md5Hex(AnsiFromExport(password)); }

}  // namespace

NETSDK_API void NetSDK_Register(const NetChar* account, const NetChar* password,
                                const NetChar* nickname) {
  DispatchAccount(AccountOperation::RegKey, [&](AccountFields& fields) {
    fields.account = AnsiFromExport(account);
    fields.passwordHash = PasswordHash(password);
    fields.nickname = AnsiFromExport(nickname);
  });
}

NETSDK_API void NetSDK_Login(const NetChar* account, const NetChar* password) {
  DispatchAccount(AccountOperation::LoginKey, [&](AccountFields& fields) {
    fields.account = AnsiFromExport(account);
    fields.passwordHash = PasswordHash(password);
  });
}

NETSDK_API void NetSDK_Signout(const NetChar* userId) {
  orvu::AtExportBoundary([&] {
    const orvu::ManagerLease manager;
    if (!manager) return;
    // The watch ends now, whatever the logout request's outcome will be.
    manager->Groups().pollLogin.Stop();
    manager->Groups().email.Dispatch(AccountOperation::Logout,
                               [&](AccountFields& fields) { fields.userId = AnsiFromExport(userId); });
  });
}

NETSDK_API void NetSDK_GetAuth(const NetChar* email) {
  DispatchAccount(AccountOperation::FindPwd, [&](AccountFields& fields) {
    fields.recoveryAccount = AnsiFromExport(email);
  });
}

NETSDK_API void NetSDK_Verfity(const NetChar* email, const NetChar* code) {
  DispatchAccount(AccountOperation::Verify, [&](AccountFields& fields) {
    fields.account = AnsiFromExport(email);
    fields.verificationCode = AnsiFromExport(code);
  });
}

NETSDK_API void NetSDK_ResetPWD(const NetChar* email, const NetChar* newPassword) {
  DispatchAccount(AccountOperation::ResetPwd, [&](AccountFields& fields) {
    fields.recoveryAccount = AnsiFromExport(email);
    fields.newPasswordHash = PasswordHash(newPassword);
  });
}

NETSDK_API void NetSDK_CheckEmail(const NetChar* email) {
  DispatchAccount(AccountOperation::CheckEmail,
                  [&](AccountFields& fields) { fields.account = AnsiFromExport(email); });
}

NETSDK_API void NetSDK_LoginPoll(const NetChar* userId) {
  orvu::AtExportBoundary([&] {
    const orvu::ManagerLease manager;
    if (!manager) return;
    manager->Groups().pollLogin.Start(AnsiFromExport(userId), orvu::CNet_PollLogin::kPeriodMs);
  });
}

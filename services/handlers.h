// The request handlers, one per path, grouped by service in their own files.
#ifndef ORVU_SERVICES_HANDLERS_H
#define ORVU_SERVICES_HANDLERS_H

#include "services/routes.h"

namespace orvu::services {

// passport_handlers.cpp
Answer HandleRegKey(const Call& call);
Answer HandleLoginKey(const Call& call);
Answer HandleRegister(const Call& call);
Answer HandleLogin(const Call& call);
Answer HandleLogout(const Call& call);
Answer HandleFindPassword(const Call& call);
Answer HandleResetPassword(const Call& call);
Answer HandleCheckEmail(const Call& call);
Answer HandleLoginStatus(const Call& call);
Answer HandleAuthorize(const Call& call);
Answer HandleQqLogin(const Call& call);
Answer HandleWeixinLogin(const Call& call);

// login_pages.cpp
Answer HandleQqPage(const Call& call);
// Shows the same form as the QQ page, with its own title and completion path. The token is only
// passed on here, not checked.
Answer HandleWeixinPage(const Call& call);
// Spends the page token, starts a session and redirects to the hand-off address; without a usable
// token it answers 403.
Answer HandleQqComplete(const Call& call);
// Accounts are kept apart by kind: the nickname Ann is "weixin:Ann" here and "qq:Ann" above.
Answer HandleWeixinComplete(const Call& call);
// Ignores the request, since the account details are already in the address that led here.
Answer HandleLoginHandOff(const Call& call);
// account_picture.cpp
Answer HandlePicture(const Call& call);

// pay_handlers.cpp
Answer HandleOfficeUserInfo(const Call& call);
Answer HandleFeedback(const Call& call);
Answer HandleRewards(const Call& call);
// payment_pages.cpp
Answer HandlePaymentPage(const Call& call);
Answer HandlePaymentBuy(const Call& call);
Answer HandlePaymentHandOff(const Call& call);

// reader_handlers.cpp
Answer HandleReaderUserInfo(const Call& call);

}  // namespace orvu::services

#endif

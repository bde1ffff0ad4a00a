// The payment page that NetSDK_Pay's address opens, and the purchase that
// leads the browser to the hand-off address "user_paysuccess?" with
// usertype, mealinfo (percent-encoded UTF-8), exp, userid and buyer_email,
// in that order.
#include <ctime>

#include "services/handlers.h"
#include "services/pages.h"
#include "services/query_text.h"

namespace orvu::services {
namespace {

// The time a buyer has between opening the payment page and submitting it: one hour.
constexpr std::int64_t kOrderLifetimeSeconds = 3600;

struct Meal {
  const char* id;
  const char* name;
  std::int64_t userType;
  int months;
};

// The ids are the form's radio values and are compared as text. HandlePaymentPage preselects id
// "2", so changing that id also changes the default choice.
constexpr Meal kMeals[] = {
    {"1", "VIP 1 month", 1, 1},
    {"2", "VIP 12 months", 2, 12},
};

const Meal* FindMeal(const std::string& id) {
  for (const Meal& meal : kMeals) {
    if (id == meal.id) return &meal;
  }
  return nullptr;
}

// Today plus the months, as "year-month-day" without leading zeros.
std::string ExpiryAfter(int months) {
  const std::time_t now = std::time(nullptr);
  std::tm date{};
  localtime_r(&now, &date);
  // The month may pass 11 and the day may not exist in the new month; mktime normalizes both. One
  // month after 2025-1-31 is February 31, which becomes 2025-3-3.
  date.tm_mon += months;
  // Lets mktime work out daylight saving for the new date; keeping today's flag could move the
  // time by an hour, and near midnight the day.
  date.tm_isdst = -1;
  std::mktime(&date);
  return std::to_string(date.tm_year + 1900) + "-" + std::to_string(date.tm_mon + 1) + "-" +
         std::to_string(date.tm_mday);
}

}  // namespace

Answer HandlePaymentPage(const Call& call) {
  const std::string userId = call.request.Value("userid");
  const auto account = call.context.store.FindAccountById(userId);
  if (!account) return HtmlAnswer(404, "Membership", "<p>Please sign in before you buy a membership.</p>");
  // The order token carries the user id, so the form sends only the token and HandlePaymentBuy
  // takes the user from it.
  const std::string order = call.context.store.IssueToken("order", "", userId);
  std::string form = "<p>Account: " + HtmlEscape(account->nickname.empty() ? account->email : account->nickname) +
                     "</p>\n<form method=\"get\" action=\"paypage_buy\">\n"
                     "<input type=\"hidden\" name=\"order\" value=\"" + order + "\">\n";
  for (const Meal& meal : kMeals) {
    form += std::string("<label><input type=\"radio\" name=\"meal\" value=\"") + meal.id + "\"" +
            (meal.id == std::string("2") ? " checked" : "") + "> " + meal.name + "</label><br>\n";
  }
  form += "<label>Receipt to <input name=\"buyer_email\" value=\"" + HtmlEscape(account->email) +
          "\"></label>\n<button type=\"submit\">Pay</button>\n</form>";
  return HtmlAnswer(200, "Membership", form);
}

Answer HandlePaymentBuy(const Call& call) {
  const Meal* meal = FindMeal(call.request.Value("meal"));
  // The package is checked before the order is consumed, so a missing or unknown choice does not
  // use up the order.
  if (!meal) return HtmlAnswer(400, "Membership", "<p>Please choose a package.</p>");
  const auto order = call.context.store.ConsumeToken("order", call.request.Value("order"), kOrderLifetimeSeconds);
  if (!order) return HtmlAnswer(403, "Membership", "<p>This payment page has expired.</p>");

  Store& store = call.context.store;
  // Starts from the stored record, so storage, traffic and balance survive the purchase; only the
  // user type and expiry date change. The new term counts from today.
  Membership record = store.FindMembership(order->subject).value_or(Membership{});
  record.userType = meal->userType;
  record.expireDate = ExpiryAfter(meal->months);
  store.SetMembership(order->subject, record);

  Answer answer;
  answer.status = 302;
  // The membership is already saved when the browser is sent here. The package name holds spaces
  // and must be encoded: "VIP 1 month" becomes "VIP%201%20month".
  answer.location = call.BaseUrl(Service::Pay) + "user_paysuccess?usertype=" +
                    std::to_string(record.userType) + "&mealinfo=" + PercentEncode(meal->name) +
                    "&exp=" + record.expireDate + "&userid=" + order->subject +
                    "&buyer_email=" + PercentEncode(call.request.Value("buyer_email"));
  return answer;
}

// Reads none of the parameters and changes nothing; opening the address again just shows the page.
Answer HandlePaymentHandOff(const Call&) {
  return HandOffPage("Payment complete", "Thank you. Your membership is active.");
}

}  // namespace orvu::services

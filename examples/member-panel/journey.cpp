/*
 * Drives the panel through a fixed list of steps, and prints one line and saves one picture for
 * each finished step. RunJourney starts the services, then the panel, then runs the GTK main loop
 * while a Journey works through its steps. A step is a row of phases: an action, then a condition
 * on the panel's labels, the page or the services that must hold within the time limit. Advance
 * moves through the phases, called by the panel's change listener and by a timer; StepDone takes
 * the picture, and Fail ends the run with exit code 1.
 */
#include "journey.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "panel.h"
#include "screenshot.h"
#include "services_process.h"

namespace panel {
namespace {

namespace fs = std::filesystem;

// The callbacks that set scriptResult_ and servicesChanged_ do not call Advance, so this timer is
// what notices them; it also makes a deadline pass when nothing happens at all.
constexpr int kTickMs = 50;
// In microseconds, as g_get_monotonic_time counts: 20 * 1,000,000. The limit is for one phase, so
// a step of five phases may take up to five times as long.
constexpr gint64 kPhaseTimeoutUs = 20 * G_USEC_PER_SEC;

// Returns a copy, since GTK owns the label's text and replaces it when the label changes.
std::string Shows(GtkLabel* label) { return gtk_label_get_text(label); }
bool Contains(GtkLabel* label, const std::string& part) { return Shows(label).find(part) != std::string::npos; }
// rfind with position 0 can match at the very start only, so the rest of the text is not searched.
bool StartsWith(GtkLabel* label, const std::string& start) { return Shows(label).rfind(start, 0) == 0; }

// One wait of a step: something done, then the state the window must reach.
struct Phase {
  // Run once, when the phase begins; may be empty when an earlier phase has already set things
  // going.
  std::function<void()> act;
  // Tested again and again until it holds, so it must return quickly and bear being repeated.
  std::function<bool()> reached;
  // Completes the sentence "waited for ..." in the failure line.
  std::string expectation;
};

// The name becomes part of the picture's file name and of the printed line. There must be at least
// one phase, as Advance takes phases[0] without a test.
struct Step {
  std::string name;
  std::vector<Phase> phases;
  bool withPage = false;  // the picture waits for the browser's page
  std::function<std::string()> detail;
};

// A script that clicks the page control `selector` and says whether it did.
std::string ClickScript(const std::string& selector, const std::string& before = "") {
  // The selector is pasted between single quotes and so must hold none itself. `before` runs first
  // in the same function, which lets it fill in the form that the click then submits.
  return "(() => { " + before + " const control = document.querySelector('" + selector +
         "'); if (!control) return 'no control'; control.click(); return 'clicked'; })()";
}

// The verification code the services "mailed": the last line of the one mail.
std::optional<std::string> MailedCode(const std::string& outbox) {
  // With the error code a missing outbox gives an empty loop, and so nullopt, instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(outbox, error)) {
    std::ifstream mail(entry.path());
    std::string line, last;
    while (std::getline(mail, line)) {
      // Blank lines are passed over, so an empty line at the end of the mail does not hide the
      // code.
      if (!line.empty()) last = line;
    }
    if (!last.empty()) return last;
  }
  return std::nullopt;
}

// An odd or failing message and the failure text the panel must show for it.
struct OddMessage {
  std::uint32_t number;
  std::u16string text;  // empty with noText: wParam 0
  bool noText;
  std::uintptr_t code;  // wParam when there is no text
  std::intptr_t lParam;
  // A part of the status text; the text must also start with "Failed: ".
  std::string expected;
};

// Builds the list afresh at each call: 7 failure codes, 9 result codes sent as two messages (18),
// 5 answers sent as two messages (10) and 14 single cases, 49 in all. The bad-input step calls it
// once to send them and once to count them.
std::vector<OddMessage> OddMessages() {
  std::vector<OddMessage> odd;
  // The code travels in wParam, which is unsigned: -1 becomes the largest value and turns into -1
  // again when it is cast back to a signed type.
  auto failure = [&](std::intptr_t code, const std::string& expected) {
    odd.push_back({WM_NETSDK_FAILED, u"", true, static_cast<std::uintptr_t>(code), 0, expected});
  };
  failure(6, "host name could not be resolved (code 6)");
  failure(28, "did not answer in time (code 28)");
  failure(-1, "could not be reached (code -1)");
  failure(20, "QQ or WeChat sign-in could not reach the service (code 20)");
  failure(404, "HTTP status 404");
  failure(500, "HTTP status 500");
  failure(12345, "request failed (code 12345)");
  const std::pair<const char16_t*, const char*> codes[] = {
      {u"1001&bad flag", "signature (result code 1001)"}, {u"1002&email", "missing (result code 1002)"},
      {u"1003&", "registered already (result code 1003)"}, {u"1004", "No account has this address (result code 1004)"},
      {u"1005&x&y", "Wrong password (result code 1005)"}, {u"1006&", "expired; please try again (result code 1006)"},
      {u"1007&", "verification code (result code 1007)"}, {u"1008&", "could not store this; please try later (result code 1008)"},
      {u"9999&", "unknown result (result code 9999)"}};
  // Both messages must explain a result code alike. The texts vary in what follows the code:
  // "1004" has no "&", "1005&x&y" has a field too many.
  for (const auto& [text, expected] : codes) {
    odd.push_back({WM_NETSDK_LOGIN, text, false, 0, 0, expected});
    odd.push_back({WM_NETSDK_RESETPWD, text, false, 0, 0, expected});
  }
  // Here wParam is 0 and the answer code is in lParam, so -3 must show as "(answer -3)".
  for (std::intptr_t code : {-1, -2, -3, -4, 7}) {
    const std::string expected = "(answer " + std::to_string(code) + ")";
    odd.push_back({WM_NETSDK_USERINFO, u"", true, 0, code, expected});
    odd.push_back({WM_NETSDK_OFFICEUSERINFO, u"", true, 0, code, expected});
  }
  // Empty and odd payloads.
  odd.push_back({WM_NETSDK_LOGIN, u"", true, 0, 0, "could not be read"});
  // Unlike the entry before, wParam points to a text, but one of length zero; both must end in the
  // same failure.
  odd.push_back({WM_NETSDK_LOGIN, u"", false, 0, 0, "could not be read"});
  odd.push_back({WM_NETSDK_CHECKEMAIL, u"yes&1", false, 0, 0, "could not be read"});
  // The first field reports success, so the panel has to check the second one too.
  odd.push_back({WM_NETSDK_CHECKEMAIL, u"0&maybe", false, 0, 0, "odd answer"});
  odd.push_back({WM_NETSDK_LOGIN, u"0", false, 0, 0, "names no user"});
  // 0xD800 is half of a surrogate pair and stands alone here, so the text is not valid UTF-16.
  odd.push_back({WM_NETSDK_REGISTER, std::u16string(u"0&") + char16_t(0xD800), false, 0, 0, "could not be read"});
  odd.push_back({WM_NETSDK_USERINFO, u"1<;>2", false, 0, 0, "record could not be read"});
  odd.push_back({WM_NETSDK_OFFICEUSERINFO, u"", false, 0, 0, "record could not be read"});
  odd.push_back({WM_NETSDK_WEBPAGE, u"", true, 0, 0, "no page to open"});
  odd.push_back({WM_NETSDK_WEBPAGE, u"1006&authorize state not valid", false, 0, 0, "no page to open"});
  odd.push_back({WM_NETSDK_WEBPAGE, u"https://127.0.0.1/", false, 0, 9, "unknown kind (9)"});
  odd.push_back({WM_NETSDK_FEEDBACK, u"", false, 0, 5, "unknown stage (5)"});
  odd.push_back({WM_NETSDK_RESERVED_34576, u"", true, 0, 0, "does not know (34576)"});
  odd.push_back({12345, u"", true, 0, 0, "does not know (12345)"});
  return odd;
}

// Keeps its place in the list in step_ and phase_, and works on the GTK main loop without blocking
// it. It refers to the services and the panel, so both must outlive it.
class Journey {
 public:
  Journey(const JourneyOptions& options, ServicesProcess& services, Panel& panel)
      : options_(options), services_(services), panel_(panel), c_(panel.Widgets()) {
    // The steps' functions capture `this`, so the object must not be copied or moved afterwards.
    BuildSteps();
  }

  void Begin() {
    // The listener reacts at once to a change the panel reports, the timer to the rest. Both may
    // call Advance at awkward moments, which its first test deals with.
    panel_.SetChangeListener([this] { Advance(); });
    g_timeout_add(kTickMs, [](gpointer self) -> gboolean {
      auto* journey = static_cast<Journey*>(self);
      journey->Advance();
      // The timer holds a bare pointer to this object and takes itself off the loop once the
      // journey is finished.
      return journey->finished_ ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }, this);
  }
  bool Finished() const { return finished_; }
  int ExitCode() const { return exitCode_; }

 private:
  void Set(GtkEntry* entry, const std::string& text) { gtk_entry_set_text(entry, text.c_str()); }
  // Emits the button's "clicked" signal, so the panel's handler has run by the time this returns.
  void Press(GtkWidget* button) { gtk_button_clicked(GTK_BUTTON(button)); }
  bool StatusIs(const std::string& text) { return Shows(c_.status) == text; }
  bool StatusHas(const std::string& text) { return Contains(c_.status, text); }
  std::string Status() { return Shows(c_.status); }

  // Runs a page script; `scriptResult_` holds its answer.
  Phase PageControl(const std::string& pagePart, const std::string& script) {
    return {[this, script] {
              // Forgets the answer of an earlier script: the "clicked" left by the QQ page would
              // otherwise satisfy the payment page's phase before its own script has run.
              scriptResult_.reset();
              panel_.WebBrowser().RunScript(script, [this](std::optional<std::string> result) {
                // "no control" and "script failed" do not match the awaited "clicked". The script
                // is not run again, so the phase then ends at its deadline.
                scriptResult_ = result ? *result : "script failed";
              });
            },
            [this] { return scriptResult_ == std::string("clicked"); },
            "the page " + pagePart + " to have the control and the script to press it"};
  }
  // LoadedUri is empty while a load runs, so the condition holds only for a page that has finished
  // loading without failure.
  Phase PageLoaded(std::function<void()> act, const std::string& pagePart) {
    return {std::move(act),
            [this, pagePart] { return panel_.WebBrowser().LoadedUri().find(pagePart) != std::string::npos; },
            "the browser to show the page " + pagePart};
  }

  // Keeps the shown page's address up to its hand-off marker, for the bad-input step.
  bool Remember(std::string& address, const std::string& marker) {
    // Returns false until the page with the marker has loaded, which keeps the calling phase
    // waiting. For an address ending in "/user_paysuccess?a=1" it keeps everything up to
    // "user_paysuccess", and the bad-input step appends a query of its own.
    const std::string& uri = panel_.WebBrowser().LoadedUri();
    const auto at = uri.find(marker);
    if (at == std::string::npos) return false;
    address = uri.substr(0, at + marker.size());
    return true;
  }
  void BuildSteps();
  void Advance();
  void StepDone();
  void Fail(const std::string& why);
  void Print(std::string line) {  // one line, whatever the labels hold
    for (char& c : line) {
      if (c == '\n') c = ' ';
    }
    std::printf("%s\n", line.c_str());
    // Flushed so that a reader behind a pipe sees each step as it ends.
    std::fflush(stdout);
  }
  // Counts from 1 for people: step_ 0 gives "01-start.png". The longest names, such as
  // "12-services-restart.png", are 23 characters and fit the buffer well.
  std::string Picture() const {
    char name[64];
    std::snprintf(name, sizeof name, "%02zu-%s.png", step_ + 1, steps_[step_].name.c_str());
    return name;
  }

  JourneyOptions options_;
  ServicesProcess& services_;
  Panel& panel_;
  const Controls& c_;
  std::vector<Step> steps_;
  std::size_t step_ = 0;
  // Equals the step's number of phases from the end of the last phase until the picture is saved;
  // Advance must not run in between.
  std::size_t phase_ = 0;
  bool phaseStarted_ = false;
  // Keeps Advance out while a picture is being taken, so that no new action changes the window
  // under it.
  bool takingPicture_ = false;
  bool advancing_ = false;
  gint64 deadline_ = 0;
  bool finished_ = false;
  int exitCode_ = 0;
  std::optional<std::string> scriptResult_;
  bool servicesChanged_ = false;
  bool servicesUp_ = true;
  // Mismatches found by the bad-input step. Fail prints it in every failure line, where it is
  // empty for the other steps.
  std::string oddFailure_;
  std::string loginHandOff_;  // the hand-off addresses the pages led to
  std::string payHandOff_;
};

// The order matters, as a step relies on what earlier ones left behind: the account, its changed
// password, the signed-in user, the text in the entries and the two remembered addresses.
void Journey::BuildSteps() {
  const std::string email = "member@orvu.test";
  const std::string outbox = services_.DataDir() + "/outbox";
  const std::string attachment = options_.dir + "/attachment.txt";

  // Needs no action. Any text that does not start with "Fetching" ends the wait, and the printed
  // line then quotes what came.
  steps_.push_back({"start", {{[] {}, [this] { return !StartsWith(c_.rewards, "Fetching"); },
                               "the reward list to arrive"}},
                    false, [this] { return "rewards: " + Shows(c_.rewards); }});
  // Captures by value, because email and the other locals are gone when the steps run later from
  // the main loop.
  steps_.push_back({"check-email",
                    {{[=] { Set(c_.email, email); Press(c_.checkEmail); },
                      [this] { return StatusIs("This e-mail address is not registered yet."); },
                      "the check to say the address is not registered"}},
                    false, [this] { return Status(); }});
  // The second phase presses the button again with the form unchanged, so the same address is sent
  // twice and the second attempt must be refused.
  steps_.push_back({"register",
                    {{[=] { Set(c_.password, "first-secret"); Set(c_.nickname, "Mei"); Press(c_.registerAccount); },
                      [this] { return StatusHas("Registered member@orvu.test as user "); },
                      "the registration to give a user id"},
                     {[this] { Press(c_.registerAccount); },
                      [this] { return StatusIs("Failed: This address is registered already (result code 1003)."); },
                      "registering again to fail with 1003"}},
                    false, [this] { return Status(); }});
  // The account exists by now, so the refusal must be 1005 for the password and not 1004 for the
  // address.
  steps_.push_back({"wrong-password",
                    {{[this] { Set(c_.password, "not-the-password"); Press(c_.signIn); },
                      [this] { return StatusIs("Failed: Wrong password (result code 1005)."); },
                      "the sign-in to fail with 1005"}},
                    false, [this] { return Status(); }});
  // The mail is read inside the last action, since it exists only once the first phase is over.
  // That action does not fill in the new password again: the entry must still hold "second-secret"
  // after the refused attempt, and the mailed code must still be good.
  steps_.push_back({"recover-password",
                    {{[this] { Press(c_.sendCode); },
                      [this] { return StatusIs("A verification code was mailed to you."); },
                      "the code to be mailed"},
                     {[this] { Set(c_.code, "wrong"); Set(c_.newPassword, "second-secret"); Press(c_.resetPassword); },
                      [this] { return StatusIs("Failed: Wrong verification code (result code 1007)."); },
                      "a wrong code to fail with 1007"},
                     {[=] { Set(c_.code, MailedCode(outbox).value_or("no mail")); Press(c_.resetPassword); },
                      [this] { return StatusIs("Your password was changed. Please sign in with the new one."); },
                      "the mailed code to change the password"}},
                    false, [this] { return Status(); }});
  steps_.push_back({"sign-in",
                    {{[this] { Set(c_.password, "second-secret"); Press(c_.signIn); },
                      [this] {
                        // Tests the four labels together, so it does not matter in which order
                        // their answers arrive.
                        return StartsWith(c_.userId, "User ") && Contains(c_.userId, "signed in with " "member@orvu.test") &&
                               StartsWith(c_.userRecord, "User information: user type") &&
                               StartsWith(c_.membership, "Membership: user type") &&
                               StartsWith(c_.watch, "Login watch: watching");
                      },
                      "the member, both records and the login watch to show"}},
                    false, [this] {
                      return Shows(c_.userId) + "; " + Shows(c_.userName) + "; " + Shows(c_.userRecord) + "; " +
                             Shows(c_.membership) + "; " + Shows(c_.watch);
                    }});
  steps_.push_back({"sign-out",
                    {{[this] { Press(c_.signOut); },
                      [this] { return Shows(c_.userId) == "Not signed in" && Shows(c_.watch) == "Login watch: off (Signed out.)"; },
                      "the sign-out to end the watch"}},
                    false, [this] { return Shows(c_.userId) + "; " + Shows(c_.watch); }});
  // The script's click sets off the hand-off, so the third phase has no action of its own and just
  // waits for the outcome.
  steps_.push_back({"qq-sign-in",
                    {PageLoaded([this] { Press(c_.qqSignIn); }, "/qq_page"),
                     PageControl("/qq_page", ClickScript("button[type=submit]")),
                     {[] {},
                      [this] {
                        // Remember comes last in the chain: it is tried only when the labels are
                        // right, and the phase goes on waiting until the hand-off page has loaded
                        // too.
                        return Contains(c_.userId, "signed in with QQ") && Shows(c_.avatarNote) == "picture downloaded" &&
                               StartsWith(c_.userRecord, "User information: user type") &&
                               StartsWith(c_.membership, "Membership: user type") &&
                               Remember(loginHandOff_, "pcuser_qqmessage");
                      },
                      "the hand-off to sign the QQ user in with the downloaded picture and records"}},
                    true, [this] {
                      return Shows(c_.userId) + "; " + Shows(c_.userName) + "; " + Shows(c_.avatarNote) + "; " +
                             Shows(c_.userRecord) + "; " + Shows(c_.membership);
                    }});
  // Relies on the QQ user still being signed in. The choice with value 2 is checked before the
  // click, as the form is sent with whatever is chosen at that moment.
  steps_.push_back({"payment",
                    {PageLoaded([this] { Press(c_.buyMembership); }, "/gotopay_V2"),
                     PageControl("/gotopay_V2", ClickScript("button[type=submit]",
                                                            "document.querySelector('input[name=meal][value=\"2\"]').checked = true;")),
                     {[] {},
                      [this] {
                        return StatusIs("Thank you! Your membership is VIP 12 months.") &&
                               StartsWith(c_.membership, "Membership: user type 2, until ") &&
                               Remember(payHandOff_, "user_paysuccess");
                      },
                      "the payment hand-off and the service's record to show user type 2"}},
                    true, [this] { return Status() + " " + Shows(c_.membership); }});
  // Fills in a nickname and ticks the picture box before sending the form; the panel must then
  // show "Name: Wei" and the default picture, where the QQ step expects a downloaded one.
  steps_.push_back({"weixin-sign-in",
                    {PageLoaded([this] { Press(c_.weixinSignIn); }, "/weixin_page"),
                     PageControl("/weixin_page",
                                 ClickScript("button[type=submit]",
                                             "document.querySelector('input[name=nickname]').value = 'Wei';"
                                             " document.querySelector('input[name=picture]').checked = true;")),
                     {[] {},
                      [this] {
                        return Contains(c_.userId, "signed in with WeChat") && Shows(c_.userName) == "Name: Wei" &&
                               Shows(c_.avatarNote) == "default picture";
                      },
                      "the hand-off to sign the WeChat user in with the default picture"}},
                    true, [this] { return Shows(c_.userId) + "; " + Shows(c_.userName) + "; " + Shows(c_.avatarNote); }});
  // The chooser takes up a file name with some delay, so sending waits for a phase of its own.
  // "Uploading..." may show only briefly; it is caught by the test straight after the press or by
  // the change listener.
  steps_.push_back({"feedback",
                    {{[=] {
                        // The temporary stream closes at the end of this statement, so the file is
                        // complete before the chooser is pointed at it.
                        std::ofstream(attachment) << "What the member saw.\n";
                        Set(c_.feedbackText, "The panel works well.");
                        Set(c_.feedbackContact, "member@orvu.test");
                        gtk_file_chooser_set_filename(c_.attachment, attachment.c_str());
                      },
                      [this, attachment] {
                        // GTK hands over a new string, or null while nothing is chosen; g_free
                        // accepts both.
                        gchar* chosen = gtk_file_chooser_get_filename(c_.attachment);
                        const bool ok = chosen != nullptr && attachment == chosen;
                        g_free(chosen);
                        return ok;
                      },
                      "the file chooser to hold the attachment"},
                     {[this] { Press(c_.sendFeedback); },
                      [this] { return Shows(c_.feedbackState) == "Uploading..."; },
                      "the upload to start"},
                     {[] {}, [this] { return Shows(c_.feedbackState) == "Sent. Thank you!"; }, "the upload to end"}},
                    false, [this] { return Shows(c_.feedbackState); }});
  // Stops the services, checks how the panel reports their absence, and starts them again. The
  // e-mail entry still holds the address from the second step, which is registered by now, hence
  // the different answer at the end.
  steps_.push_back({"services-restart",
                    {{[this] {
                        servicesChanged_ = false;
                        services_.Stop([this] { servicesChanged_ = true; });
                      },
                      [this] { return servicesChanged_; }, "the services to stop"},
                     {[this] { Press(c_.checkEmail); },
                      [this] { return StatusIs("Failed: The service could not be reached (code -1)."); },
                      "the e-mail check to fail with -1"},
                     {[this] { Press(c_.qqSignIn); },
                      [this] { return StatusIs("Failed: The QQ or WeChat sign-in could not reach the service (code 20)."); },
                      "the QQ sign-in to fail with 20"},
                     {[this] {
                        // Still true from the stop, so it has to be reset or the phase would not
                        // wait for the start. If the start fails, servicesUp_ turns false and the
                        // phase runs into its deadline.
                        servicesChanged_ = false;
                        services_.Start([this](bool ok) {
                          servicesChanged_ = true;
                          servicesUp_ = ok;
                        });
                      },
                      [this] { return servicesChanged_ && servicesUp_; }, "the services to start again"},
                     {[this] { Press(c_.checkEmail); },
                      [this] { return StatusIs("This e-mail address is registered."); },
                      "the e-mail check to work again"}},
                    false, [this] { return Status(); }});
  // Hand-off addresses without their fields, through the browser and
  // NetSDK_GetUrl, then every failure and result code, odd payloads and the
  // login watch's logout handed to the window procedure.
  steps_.push_back({"bad-input",
                    {{[this] { panel_.WebBrowser().Open(loginHandOff_ + "?userinfo=7"); },
                      [this] { return StatusIs("Failed: The sign-in page handed back no user."); },
                      "a login hand-off without its fields to be refused"},
                     {[this] { panel_.WebBrowser().Open(payHandOff_ + "?paid=yes"); },
                      [this] { return StatusIs("Failed: The payment page handed back no membership."); },
                      "a payment hand-off without its fields to be refused"},
                     {[this] {
                        oddFailure_.clear();
                        for (const OddMessage& odd : OddMessages()) {
                          // wParam carries the address of this copy, which lives for one turn of
                          // the loop; the panel must copy whatever it wants to keep.
                          std::u16string text = odd.text;
                          const std::uintptr_t wParam =
                              odd.noText ? odd.code : reinterpret_cast<std::uintptr_t>(text.c_str());
                          panel_.OnMessage(odd.number, wParam, odd.lParam);
                          // For code 28 the status must start with "Failed: " and contain "did not
                          // answer in time (code 28)".
                          if (!StartsWith(c_.status, "Failed: ") || !StatusHas(odd.expected)) {
                            // Gathers every mismatch instead of stopping at the first. The
                            // messages are sent once, so a text left here keeps the phase from
                            // being reached, and Fail prints it after the deadline.
                            oddFailure_ += " [" + std::to_string(odd.number) + " expected \"" + odd.expected +
                                           "\", shown \"" + Status() + "\"]";
                          }
                        }
                      },
                      [this] { return oddFailure_.empty(); }, "a failure message for every odd message"},
                     // The watch reports a logout a minute after the service ended the
                     // session; its message, handed to the window procedure here:
                     {[this] { panel_.OnMessage(WM_NETSDK_LOGGED_OUT, 0, 1); },
                      [this] {
                        return Shows(c_.watch) == "Login watch: off (The login watch found that you were signed out.)" &&
                               Shows(c_.userId) == "Not signed in";
                      },
                      "the watch's logout to sign the member out"}},
                    false, [] { return std::to_string(OddMessages().size()) + " odd messages, each shown as a failure"; }});
}

// Runs the current phase and as many following ones as are already satisfied, then returns to the
// main loop until the next change or timer tick.
void Journey::Advance() {
  // advancing_ stops a nested call: an action such as Press can change a label, and the listener
  // would then enter here again in the middle of the loop.
  if (finished_ || takingPicture_ || advancing_) return;
  advancing_ = true;  // an action may report a change at once
  while (!finished_ && !takingPicture_) {
    // Looked up anew on each turn, since both indexes may have moved on in the turn before.
    Step& step = steps_[step_];
    Phase& phase = step.phases[phase_];
    if (!phaseStarted_) {
      phaseStarted_ = true;
      // Set before the action, so the time the action itself takes counts towards the limit.
      deadline_ = g_get_monotonic_time() + kPhaseTimeoutUs;
      phase.act();
    }
    // Tested before the deadline, so a state that was reached late but is there now still passes.
    if (phase.reached()) {
      phaseStarted_ = false;
      if (++phase_ == step.phases.size()) StepDone();
      continue;
    }
    if (g_get_monotonic_time() > deadline_) Fail("waited for " + phase.expectation);
    break;
  }
  advancing_ = false;
}

// Called when the last phase is reached. The next step begins only after the picture is saved,
// from the first Advance that follows.
void Journey::StepDone() {
  takingPicture_ = true;
  const std::string name = Picture();
  // Read before the picture is taken, so the printed line quotes the labels as they were when the
  // step passed.
  const std::string detail = steps_[step_].detail();
  WebKitWebView* page = steps_[step_].withPage ? panel_.WebBrowser().View() : nullptr;
  SaveWindowPicture(c_.window, page, options_.dir + "/" + name,
                    [this, name, detail](bool saved, const std::string& shows) {
                      // Cleared first; Fail sets it again when the picture could not be saved.
                      takingPicture_ = false;
                      // The first two characters of the file name are the step's number, "07" for
                      // "07-sign-out.png".
                      const std::string prefix = "step " + name.substr(0, 2) + " " + steps_[step_].name;
                      if (!saved) {
                        Fail("no picture: " + shows);
                        return;
                      }
                      Print(prefix + ": ok - " + detail + " [" + name + ": " + shows + "]");
                      phase_ = 0;
                      if (++step_ == steps_.size()) {
                        Print("journey: " + std::to_string(steps_.size()) + " steps passed");
                        // step_ is now past the end of the list; finished_ keeps Advance from
                        // using it.
                        finished_ = true;
                        gtk_main_quit();
                      }
                    });
}

// Prints the reason and stops the journey at the current step, but leaves the main loop running
// until a last picture has been tried.
void Journey::Fail(const std::string& why) {
  char number[8];
  std::snprintf(number, sizeof number, "%02zu", step_ + 1);
  Print(std::string("step ") + number + " " + steps_[step_].name + ": FAILED - " + why + oddFailure_ +
        "; the panel shows \"" + Status() + "\"");
  exitCode_ = 1;
  finished_ = true;
  // A last picture of what the window showed, for whoever looks into it.
  takingPicture_ = true;
  // The loop ends whether or not this picture could be saved. For step 7 the file is
  // "failed-07-sign-out.png".
  SaveWindowPicture(c_.window, nullptr, options_.dir + "/failed-" + Picture(),
                    [](bool, const std::string&) { gtk_main_quit(); });
}

}  // namespace

// Returns 0 when all steps passed and 1 otherwise. What goes wrong before the first step is
// printed as "step 00".
int RunJourney(const JourneyOptions& options) {
  std::error_code error;
  // Makes options.dir as well, where the pictures and the attachment go. Directories that exist
  // already are no error.
  fs::create_directories(options.dir + "/services", error);
  if (error) {
    std::printf("step 00 services: FAILED - cannot make %s\n", options.dir.c_str());
    return 1;
  }
  // Declared before the panel and the journey, so it is destroyed after them.
  ServicesProcess services(options.servicesProgram, options.dir + "/services");
  bool answered = false, up = false;
  // Captures the two flags by reference, which holds because the loop below does not end before
  // the answer has come.
  services.Start([&](bool ok) {
    answered = true;
    up = ok;
  });
  while (!answered) g_main_context_iteration(nullptr, TRUE);
  if (!up) {
    std::printf("step 00 services: FAILED - %s did not start\n", options.servicesProgram.c_str());
    return 1;
  }
  Panel panel({options.trustedCaFile});
  if (!panel.Started()) {
    std::printf("step 00 panel: FAILED - %s\n", gtk_label_get_text(panel.Widgets().status));
    return 1;
  }
  Journey journey(options, services, panel);
  journey.Begin();
  // Returns after gtk_main_quit, called at the end of the last step or after a failure.
  gtk_main();
  // The listener points to the journey; it is removed first so that label changes during the
  // shutdown do not reach it.
  panel.SetChangeListener(nullptr);
  panel.Shutdown();
  return journey.ExitCode();
}

}  // namespace panel

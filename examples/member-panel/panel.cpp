/*
 * Builds the member window and links its buttons to the library, whose calls return at once and
 * answer later by message. The host window passes these messages to OnMessage, which logs them and
 * sends them on to a handler that updates labels; pages asked for open in the browser, whose
 * hand-off addresses come back through OnHandOff. Both sign-in paths meet in SignedIn, which sets
 * the user id that the record requests and sign-out rely on. The browser must exist before the
 * window is built, the host window before the library starts, and the library must be shut down
 * before either is destroyed.
 */
#include "panel.h"

#include <sstream>

#include "messages.h"
#include "texts.h"

namespace panel {
namespace {

// Log drops the oldest line beyond this number, which keeps the text view short.
constexpr std::size_t kLogLines = 9;
constexpr int kAvatarSize = 72;

// Puts the caption in column 0 and the widget in column 1 of the row, then returns that same
// widget, so that BuildWindow can create, place and store a control in one expression.
GtkWidget* Labelled(GtkWidget* grid, int row, const char* caption, GtkWidget* widget) {
  GtkWidget* label = gtk_label_new(caption);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_grid_attach(GTK_GRID(grid), widget, 1, row, 1, 1);
  return widget;
}

// A secret entry hides what is typed but Text still reads the real characters from it.
GtkEntry* Entry(const char* placeholder, bool secret = false) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), placeholder);
  gtk_entry_set_visibility(GTK_ENTRY(entry), !secret);
  return GTK_ENTRY(entry);
}

// The text can be selected, so a user can copy an id or an error message; long texts wrap instead
// of widening the window.
GtkLabel* InfoLabel(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  return GTK_LABEL(label);
}

GtkWidget* Section(GtkWidget* column, const char* title, GtkWidget* content) {
  GtkWidget* frame = gtk_frame_new(title);
  gtk_container_set_border_width(GTK_CONTAINER(content), 6);
  gtk_container_add(GTK_CONTAINER(frame), content);
  gtk_box_pack_start(GTK_BOX(column), frame, FALSE, FALSE, 0);
  return frame;
}

GtkWidget* Grid() {
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  return grid;
}

GtkWidget* ButtonRow(std::initializer_list<GtkWidget*> buttons) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  for (GtkWidget* button : buttons) gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
  return row;
}

// GTK owns the text it returns and may change it with the entry, so a copy is handed out.
std::string Text(GtkEntry* entry) { return gtk_entry_get_text(entry); }

std::string Shown(const std::optional<std::string>& text) {
  return text ? *text : std::string("(text that is not UTF-16)");
}

// What a message carries, for the log: its "&" or "<;>" fields as the
// accessors split them, or its code.
std::string Describe(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  std::ostringstream line;
  line << message << " " << MessageName(message) << ": ";
  // wParam is an address only for messages that carry text. The cases below that read it as a
  // number do not touch this pointer.
  const auto* text = reinterpret_cast<const NetChar*>(wParam);
  switch (message) {
    case WM_NETSDK_FAILED:
      line << "code " << static_cast<std::intptr_t>(wParam);
      break;
    case WM_NETSDK_LOGGED_OUT:
    case WM_NETSDK_FEEDBACK:
      line << "lParam " << lParam;
      break;
    case WM_NETSDK_USERINFO:
    case WM_NETSDK_OFFICEUSERINFO:
      if (wParam == 0) {
        line << "short answer " << lParam;
      } else {
        const RecordAnswer record = ReadRecord(wParam, lParam);
        // The separator goes before each field except the first, so three fields read "a | b | c".
        // A text that could not be converted has no fields and adds nothing here.
        for (std::size_t i = 0; i < record.fields.size(); ++i) line << (i ? " | " : "") << record.fields[i];
      }
      break;
    case WM_NETSDK_WEBPAGE:
      line << "lParam " << lParam << ", " << (text ? Shown(ToUtf8(text)) : "(no text)");
      break;
    default:
      if (text == nullptr) {
        line << "(no text), lParam " << lParam;
      } else {
        const AccountAnswer answer = ReadAccountAnswer(text);
        for (std::size_t i = 0; i < answer.fields.size(); ++i) line << (i ? " | " : "") << answer.fields[i];
      }
  }
  return line.str();
}

bool IsWebAddress(const std::string& text) {
  return text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0;
}

}  // namespace

Panel::Panel(Options options) : options_(std::move(options)) {
  BrowserEvents events;
  events.handOff = [this](_MSG_BROWSER kind, const NetWideString& payload) {
    return OnHandOff(kind, payload);
  };
  // The label is changed directly, not through ShowStatus, so the changed_ callback has to be
  // called here. It is optional and is tested before use.
  events.loaded = [this](const std::string& uri) {
    gtk_label_set_text(controls_.pageAddress, uri.c_str());
    if (changed_) changed_();
  };
  events.failed = [this](const std::string& uri, const std::string& reason) {
    ShowStatus("The page " + uri + " could not be shown: " + reason, true);
  };
  // BuildWindow places the browser's widget in the window, so the browser has to be made first.
  browser_ = std::make_unique<Browser>(std::move(events), options_.trustedCaFile);
  BuildWindow();

  // The host window first, then the library, which sends to it by title.
  host_ = std::make_unique<HostWindow>(
      title_, [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        OnMessage(message, wParam, lParam);
      });
  // Without a host window the library is not started, and libraryStarted_ stays false, so Shutdown
  // has nothing to clean up.
  if (!host_->ok()) {
    ShowStatus("The library's host window could not be made.", true);
    return;
  }
  NetSDK_Init(title_);
  // OnMessage acts on a message only while this flag is set; before that it merely logs it.
  libraryStarted_ = true;
  // The list arrives as a feedback message of stage 2, which OnFeedback passes to ShowRewards.
  ShowStatus("Ready. The reward list is being fetched.");
}

// Shutdown comes first because it still uses the browser and the host window. The GTK window goes
// last, since messages answered during the clean-up are written to its log view.
Panel::~Panel() {
  Shutdown();
  browser_.reset();
  host_.reset();
  if (controls_.window) gtk_widget_destroy(controls_.window);
}

void Panel::Shutdown() {
  // The flag makes a second call harmless: main calls this after the main loop ends, and the
  // destructor calls it again.
  if (!libraryStarted_) return;
  // First nothing new: a message that still arrives starts no operation,
  // and the browser hands over no more addresses.
  libraryStarted_ = false;
  // Must come before the clean-up, because turning an address into a hand-off goes through the
  // library.
  browser_->StopResolving();
  // A message whose send began before the clean-up waits for this thread:
  // run the clean-up elsewhere and keep the main loop answering until it
  // has returned (within the library's write grace).
  host_->RunWhileAnswering([] { NetSDK_CleanUp(); });
}

void Panel::BuildWindow() {
  Controls& c = controls_;
  c.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(c.window), "OrvuMember member panel");
  gtk_window_set_default_size(GTK_WINDOW(c.window), 1180, 780);
  // Closing the window only ends the main loop. Returning TRUE keeps GTK from destroying the
  // window at once, so the labels and the log are still there while Shutdown answers the last
  // messages. The unary plus turns the lambda into the plain function pointer that G_CALLBACK
  // needs.
  g_signal_connect(c.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     gtk_main_quit();
                     return TRUE;
                   }), nullptr);

  GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_container_set_border_width(GTK_CONTAINER(columns), 8);
  GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  // The left column asks for at least 440 pixels and does not grow; extra width goes to the right
  // column, where the browser is.
  gtk_widget_set_size_request(left, 440, -1);
  GtkWidget* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_box_pack_start(GTK_BOX(columns), left, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(columns), right, TRUE, TRUE, 0);

  // Account: sign-in, registration, the e-mail check and sign-out.
  GtkWidget* account = Grid();
  c.email = GTK_ENTRY(Labelled(account, 0, "E-mail", GTK_WIDGET(Entry("name@example.com"))));
  c.password = GTK_ENTRY(Labelled(account, 1, "Password", GTK_WIDGET(Entry("password", true))));
  c.nickname = GTK_ENTRY(Labelled(account, 2, "Nickname", GTK_WIDGET(Entry("for registration"))));
  c.signIn = gtk_button_new_with_label("Sign in");
  c.registerAccount = gtk_button_new_with_label("Register");
  c.checkEmail = gtk_button_new_with_label("Check e-mail");
  c.signOut = gtk_button_new_with_label("Sign out");
  // The buttons span both grid columns, so their width does not stretch the caption column.
  gtk_grid_attach(GTK_GRID(account), ButtonRow({c.signIn, c.registerAccount, c.checkEmail, c.signOut}),
                  0, 3, 2, 1);
  Section(left, "Account", account);

  // Password recovery: a code is mailed, then the new password is set with it.
  GtkWidget* recovery = Grid();
  c.sendCode = gtk_button_new_with_label("Mail me a code");
  gtk_grid_attach(GTK_GRID(recovery), c.sendCode, 0, 0, 2, 1);
  c.code = GTK_ENTRY(Labelled(recovery, 1, "Code", GTK_WIDGET(Entry("from the mail"))));
  c.newPassword = GTK_ENTRY(Labelled(recovery, 2, "New password", GTK_WIDGET(Entry("new password", true))));
  c.resetPassword = gtk_button_new_with_label("Set new password");
  gtk_grid_attach(GTK_GRID(recovery), c.resetPassword, 0, 3, 2, 1);
  Section(left, "Password recovery", recovery);

  // The member: who is signed in, the picture, the records, the login watch.
  GtkWidget* member = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  GtkWidget* pictureColumn = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  c.avatar = GTK_IMAGE(gtk_image_new_from_icon_name("avatar-default", GTK_ICON_SIZE_DIALOG));
  gtk_widget_set_size_request(GTK_WIDGET(c.avatar), kAvatarSize, kAvatarSize);
  c.avatarNote = InfoLabel("no picture");
  gtk_box_pack_start(GTK_BOX(pictureColumn), GTK_WIDGET(c.avatar), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(pictureColumn), GTK_WIDGET(c.avatarNote), FALSE, FALSE, 0);
  GtkWidget* facts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  c.userId = InfoLabel("Not signed in");
  c.userName = InfoLabel("");
  c.userRecord = InfoLabel("User information: -");
  c.membership = InfoLabel("Membership: -");
  c.watch = InfoLabel("Login watch: off");
  // The order in this list is the order from top to bottom in the window.
  for (GtkLabel* label : {c.userId, c.userName, c.userRecord, c.membership, c.watch}) {
    gtk_box_pack_start(GTK_BOX(facts), GTK_WIDGET(label), FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(member), pictureColumn, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(member), facts, TRUE, TRUE, 0);
  Section(left, "Member", member);

  // Feedback with attachments, and the reward list.
  GtkWidget* feedback = Grid();
  c.feedbackText = GTK_ENTRY(Labelled(feedback, 0, "Message", GTK_WIDGET(Entry("what should we know?"))));
  c.feedbackContact = GTK_ENTRY(Labelled(feedback, 1, "Contact", GTK_WIDGET(Entry("how to reach you"))));
  c.attachment = GTK_FILE_CHOOSER(
      Labelled(feedback, 2, "Attachment", gtk_file_chooser_button_new("Attach a file", GTK_FILE_CHOOSER_ACTION_OPEN)));
  c.sendFeedback = gtk_button_new_with_label("Send feedback");
  c.feedbackState = InfoLabel("");
  gtk_grid_attach(GTK_GRID(feedback), ButtonRow({c.sendFeedback, GTK_WIDGET(c.feedbackState)}), 0, 3, 2, 1);
  Section(left, "Feedback", feedback);
  // This text stays until the first stage 2 message makes ShowRewards replace it.
  c.rewards = InfoLabel("Fetching the reward list...");
  GtkWidget* rewards = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(rewards), GTK_WIDGET(c.rewards), FALSE, FALSE, 0);
  Section(left, "Reward winners", rewards);

  // The browser for the services' QQ, WeChat and payment pages.
  c.qqSignIn = gtk_button_new_with_label("Sign in with QQ");
  c.weixinSignIn = gtk_button_new_with_label("Sign in with WeChat");
  c.buyMembership = gtk_button_new_with_label("Buy membership");
  gtk_box_pack_start(GTK_BOX(right), ButtonRow({c.qqSignIn, c.weixinSignIn, c.buyMembership}), FALSE,
                     FALSE, 0);
  c.pageAddress = InfoLabel("No page open");
  // Shortening in the middle keeps the host and the end of a long address visible, and with
  // wrapping off it stays on one line.
  gtk_label_set_ellipsize(c.pageAddress, PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_line_wrap(c.pageAddress, FALSE);
  gtk_box_pack_start(GTK_BOX(right), GTK_WIDGET(c.pageAddress), FALSE, FALSE, 0);
  GtkWidget* page = gtk_frame_new(nullptr);
  gtk_container_add(GTK_CONTAINER(page), browser_->Widget());
  gtk_box_pack_start(GTK_BOX(right), page, TRUE, TRUE, 0);

  // The library's messages as they arrive, and the latest outcome.
  c.messageLog = GTK_TEXT_VIEW(gtk_text_view_new());
  gtk_text_view_set_editable(c.messageLog, FALSE);
  // Payloads can hold long runs without a space, so lines may break at any character.
  gtk_text_view_set_wrap_mode(c.messageLog, GTK_WRAP_CHAR);
  gtk_text_view_set_monospace(c.messageLog, TRUE);
  GtkWidget* logFrame = gtk_frame_new("Messages from the library");
  gtk_widget_set_size_request(GTK_WIDGET(c.messageLog), -1, 150);
  gtk_container_add(GTK_CONTAINER(logFrame), GTK_WIDGET(c.messageLog));
  gtk_box_pack_start(GTK_BOX(right), logFrame, FALSE, FALSE, 0);
  c.status = InfoLabel("");
  gtk_box_pack_start(GTK_BOX(right), GTK_WIDGET(c.status), FALSE, FALSE, 0);

  gtk_container_add(GTK_CONTAINER(c.window), columns);

  // The buttons are connected only after all the controls exist, since the actions read entries
  // and write labels from different sections.
  Connect(c.signIn, &Panel::DoSignIn);
  Connect(c.registerAccount, &Panel::DoRegister);
  Connect(c.checkEmail, &Panel::DoCheckEmail);
  Connect(c.signOut, &Panel::DoSignOut);
  Connect(c.sendCode, &Panel::DoSendCode);
  Connect(c.resetPassword, &Panel::DoResetPassword);
  Connect(c.qqSignIn, &Panel::DoQqSignIn);
  Connect(c.weixinSignIn, &Panel::DoWeixinSignIn);
  Connect(c.buyMembership, &Panel::DoBuyMembership);
  Connect(c.sendFeedback, &Panel::DoSendFeedback);
  gtk_widget_show_all(c.window);
}

// A signal handler gets a single data pointer, and a pointer to a member function does not fit
// into one. The pair of panel and action is therefore allocated as a Binding, which GLib deletes
// through the destroy callback when the handler is disconnected, at the latest with the button.
void Panel::Connect(GtkWidget* button, void (Panel::*action)()) {
  struct Binding {
    Panel* panel;
    void (Panel::*action)();
  };
  g_signal_connect_data(
      button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        auto* binding = static_cast<Binding*>(data);
        (binding->panel->*binding->action)();
      }),
      new Binding{this, action},
      [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
}

// Runs the work once, from the main loop, after the current callback has returned. The function is
// moved to the heap because the caller's copy is gone by then; the destroy callback frees it
// whether the source has run or was removed earlier.
void Panel::Later(std::function<void()> work) {
  auto* job = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes this a single run; keeping it would repeat the work whenever
        // the loop is idle.
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Replaces the previous outcome, with "Failed: " in front of a failure. changed_ is called after
// the label is set, so a listener that reads the window sees the new text.
void Panel::ShowStatus(const std::string& text, bool failure) {
  const std::string shown = failure ? "Failed: " + text : text;
  gtk_label_set_text(controls_.status, shown.c_str());
  if (changed_) changed_();
}

void Panel::Log(const std::string& line) {
  logLines_.push_back(line);
  // One line is added per call, so dropping one is enough: the tenth pushes out the first and nine
  // remain.
  if (logLines_.size() > kLogLines) logLines_.erase(logLines_.begin());
  std::string all;
  for (const std::string& entry : logLines_) all += entry + "\n";
  // The whole text is replaced each time; -1 tells GTK to measure it up to the terminating zero.
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(controls_.messageLog), all.c_str(), -1);
}

// ---------------------------------------------------------------------------
// Messages from the library. The payload is valid only during this call:
// everything needed is copied or shown before it returns.
// ---------------------------------------------------------------------------
void Panel::OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // Logging comes before the shutdown test, so messages that arrive during the clean-up still
  // appear in the log.
  Log(Describe(message, wParam, lParam));
  if (!libraryStarted_) return;  // shutting down: nothing new starts
  const auto* text = reinterpret_cast<const NetChar*>(wParam);
  switch (message) {
    case WM_NETSDK_FAILED:
      ShowStatus(DescribeFailure(static_cast<std::intptr_t>(wParam)), true);
      break;
    // These five share the "&" text format with a result code in front, so one handler reads them
    // all.
    case WM_NETSDK_REGISTER:
    case WM_NETSDK_LOGIN:
    case WM_NETSDK_GETAUTH:
    case WM_NETSDK_RESETPWD:
    case WM_NETSDK_CHECKEMAIL:
      OnAccountAnswer(message, text);
      break;
    case WM_NETSDK_LOGGED_OUT:
      // An lParam of 1 marks a sign-out noticed by the login watch; other values are shown as an
      // ordinary sign-out.
      SignedOut(lParam == 1 ? "The login watch found that you were signed out."
                            : "Signed out.");
      break;
    case WM_NETSDK_WEBPAGE:
      OnWebPage(text, lParam);
      break;
    case WM_NETSDK_USERINFO:
    case WM_NETSDK_OFFICEUSERINFO:
      OnRecord(message, wParam, lParam);
      break;
    case WM_NETSDK_FEEDBACK:
      OnFeedback(lParam);
      break;
    default:
      ShowStatus("The library sent a message this panel does not know (" + std::to_string(message) + ").", true);
      break;
  }
  // Some handlers, such as OnRecord on success, change labels without ShowStatus, so the listener
  // is told here as well. It may therefore be called twice for one message.
  if (changed_) changed_();
}

// Filters in three steps: an answer without a numeric code is reported as unreadable, a code other
// than 0 is shown as a failure, and only 0 reaches the switch, where the remaining fields are read
// according to the message.
void Panel::OnAccountAnswer(std::uint32_t message, const NetChar* text) {
  const AccountAnswer answer = ReadAccountAnswer(text);
  if (!answer.code) {
    ShowStatus(std::string("The service's answer to ") + MessageName(message) + " could not be read.", true);
    return;
  }
  if (*answer.code != 0) {
    ShowStatus(DescribeResultCode(*answer.code), true);
    return;
  }
  switch (message) {
    case WM_NETSDK_REGISTER:
      // Field returns an empty text for an index past the end, so an answer of just "0" ends here
      // too.
      if (answer.Field(1).empty()) {
        ShowStatus("The registration answer names no user.", true);
        return;
      }
      ShowStatus("Registered " + answer.Field(2) + " as user " + answer.Field(1) + ". Please sign in.");
      break;
    case WM_NETSDK_LOGIN:
      // 0, the user id, the nickname, then the account the host signed in with.
      if (answer.Field(1).empty()) {
        ShowStatus("The sign-in answer names no user.", true);
        return;
      }
      // The account is taken from the end, not from a fixed index: with four fields that is index
      // 3. The subtraction cannot wrap, because a code was read and so there is at least one
      // field.
      SignedIn(answer.Field(1), answer.Field(2), answer.Field(answer.fields.size() - 1));
      break;
    case WM_NETSDK_GETAUTH:
      ShowStatus("A verification code was mailed to you.");
      break;
    case WM_NETSDK_RESETPWD:
      ShowStatus("Your password was changed. Please sign in with the new one.");
      break;
    case WM_NETSDK_CHECKEMAIL:
      // The value is compared as text, so only exactly "1" or "0" counts; an absent field is
      // reported as odd.
      if (answer.Field(1) == "1") {
        ShowStatus("This e-mail address is registered.");
      } else if (answer.Field(1) == "0") {
        ShowStatus("This e-mail address is not registered yet.");
      } else {
        ShowStatus("The e-mail check gave an odd answer.", true);
      }
      break;
    default:
      break;
  }
}

// Serves both record messages. The message number picks the label, its wording and the number of
// fields needed, so these choices must stay in step. A failure resets the label as well as setting
// the status, so that no older record stays on display.
void Panel::OnRecord(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  const RecordAnswer record = ReadRecord(wParam, lParam);
  GtkLabel* label = message == WM_NETSDK_USERINFO ? controls_.userRecord : controls_.membership;
  const char* what = message == WM_NETSDK_USERINFO ? "User information" : "Membership";
  if (record.shortAnswer) {
    gtk_label_set_text(label, (std::string(what) + ": not available").c_str());
    ShowStatus(DescribeShortAnswer(*record.shortAnswer), true);
    return;
  }
  // User information needs type, storage, traffic and balance; membership needs type and expiry.
  // Further fields are ignored, while fewer would make the indexing below run past the end.
  const std::size_t expected = message == WM_NETSDK_USERINFO ? 4 : 2;
  if (!record.readable || record.fields.size() < expected) {
    gtk_label_set_text(label, (std::string(what) + ": not available").c_str());
    ShowStatus(std::string("The service's ") + what + " record could not be read.", true);
    return;
  }
  const auto& f = record.fields;
  // An empty expiry is valid: the fields "2" and "" give "Membership: user type 2, no expiry
  // date".
  const std::string shown =
      message == WM_NETSDK_USERINFO
          ? "User information: user type " + f[0] + ", storage " + f[1] + ", traffic " + f[2] +
                ", balance " + f[3]
          : "Membership: user type " + f[0] + (f[1].empty() ? ", no expiry date" : ", until " + f[1]);
  gtk_label_set_text(label, shown.c_str());
}

// Accepts the text only if it converts to UTF-8 and starts like a web address, then opens it from
// the main loop. Text that is not an address is added to the failure message, so the service's own
// words reach the user.
void Panel::OnWebPage(const NetChar* text, std::intptr_t kind) {
  const auto address = ToUtf8(text);
  if (!address || !IsWebAddress(*address)) {
    // A QQ or WeChat answer may be the service's error text instead of a page.
    ShowStatus("The service gave no page to open" + (address && !address->empty() ? ": " + *address : std::string()) + ".", true);
    return;
  }
  // The last branch also catches kinds outside 0 to 2, but the test below returns before the
  // wording is used for them.
  const char* what = kind == 0 ? "QQ sign-in" : kind == 1 ? "WeChat sign-in" : "payment";
  if (kind < 0 || kind > 2) {
    ShowStatus("The library sent a page of an unknown kind (" + std::to_string(kind) + ").", true);
    return;
  }
  ShowStatus(std::string("Opening the ") + what + " page.");
  // The payload ends with this call, so the deferred job carries its own copy of the address.
  const std::string uri = *address;
  // Loading starts only after the library's message has been answered, so the sender does not wait
  // for the browser.
  Later([this, uri] { browser_->Open(uri); });
}

// Stages 0 and 1 follow a submitted feedback and change only its own label; stage 2 concerns the
// reward list.
void Panel::OnFeedback(std::intptr_t stage) {
  switch (stage) {
    case 0: gtk_label_set_text(controls_.feedbackState, "Uploading..."); break;
    case 1: gtk_label_set_text(controls_.feedbackState, "Sent. Thank you!"); break;
    case 2: ShowRewards(); break;
    default: ShowStatus("The feedback worker sent an unknown stage (" + std::to_string(stage) + ").", true);
  }
}

void Panel::ShowRewards() {
  int reported = 0;
  // Two numbers come back: the returned one limits the items that are read, and the one filled in
  // by reference appears in the closing line.
  const int items = NetSDK_FB_AwardSize(reported);
  std::string shown;
  // At most eight rewards are listed, so with twelve items the last four are not shown.
  for (int i = 0; i < items && i < 8; ++i) {
    // The buffers start zeroed, so each is a valid empty text until the library writes to it, and
    // nothing is carried over from the previous item.
    NetChar name[NETSDK_AWARD_TEXT_CAPACITY] = {};
    NetChar package[NETSDK_AWARD_TEXT_CAPACITY] = {};
    NetSDK_FB_GetAwardItem(static_cast<unsigned>(i), name, package);
    shown += Shown(ToUtf8(name)) + " - " + Shown(ToUtf8(package)) + "\n";
  }
  if (items <= 0) shown = "No reward winners yet.";
  else shown += std::to_string(reported) + " members won a reward.";
  gtk_label_set_text(controls_.rewards, shown.c_str());
}

// ---------------------------------------------------------------------------
// The browser's hand-off addresses, classified by NetSDK_GetUrl.
// ---------------------------------------------------------------------------
bool Panel::OnHandOff(_MSG_BROWSER kind, const NetWideString& payload) {
  // The raw kind and payload are logged before they are judged, so a hand-off that is refused
  // below can still be seen in the log.
  Log("NetSDK_GetUrl: kind " + std::to_string(kind) + ", " + Shown(ToUtf8(payload.c_str())));
  // Becomes false only when a sign-in or payment payload cannot be used. The result goes back to
  // the browser through the handOff callback.
  bool taken = true;
  if (kind == MSG_BROWSER_CLOSE) {
    ShowStatus("The page is done.");
  } else if (kind == MSG_BROWSER_QQ_LOGIN || kind == MSG_BROWSER_WEIXIN_LOGIN) {
    const LoginHandOff login = ReadLoginHandOff(payload.c_str());
    if (!login.ok) {
      ShowStatus("The sign-in page handed back no user.", true);
      taken = false;
    } else {
      const char* how = kind == MSG_BROWSER_QQ_LOGIN ? "QQ" : "WeChat";
      // Has to run before the picture is set, because SignedIn puts back the default icon and
      // clears the note.
      SignedIn(login.userId, login.nickname, how);
      if (login.defaultIcon) {
        gtk_image_set_from_icon_name(controls_.avatar, "avatar-default", GTK_ICON_SIZE_DIALOG);
        gtk_label_set_text(controls_.avatarNote, "default picture");
      } else if (GdkPixbuf* picture = login.avatarPath.empty() ? nullptr
                     : gdk_pixbuf_new_from_file_at_size(login.avatarPath.c_str(), kAvatarSize, kAvatarSize, nullptr)) {
        gtk_image_set_from_pixbuf(controls_.avatar, picture);
        // The image widget holds its own reference to the picture, so the one from loading is
        // released here. An empty path or a file that cannot be loaded gives a null picture and
        // takes the branch below.
        g_object_unref(picture);
        gtk_label_set_text(controls_.avatarNote, "picture downloaded");
      } else {
        gtk_image_set_from_icon_name(controls_.avatar, "image-missing", GTK_ICON_SIZE_DIALOG);
        gtk_label_set_text(controls_.avatarNote, "picture not available");
      }
    }
  } else if (kind == MSG_BROWSER_PAY_SUCCESS) {
    const PaymentHandOff payment = ReadPaymentHandOff(payload.c_str());
    if (!payment.ok) {
      ShowStatus("The payment page handed back no membership.", true);
      taken = false;
    } else {
      // Shows what the page handed back at once: package "Gold" with user type "3" and no expiry
      // gives "Membership: Gold, user type 3".
      const std::string shown = "Membership: " + payment.package + ", user type " + payment.userType +
                                (payment.expiry.empty() ? "" : ", until " + payment.expiry);
      gtk_label_set_text(controls_.membership, shown.c_str());
      ShowStatus("Thank you! Your membership is " + payment.package + ".");
      // When the membership record arrives, OnRecord overwrites the label set above.
      RequestRecords();  // the service's own record follows
    }
  }
  if (changed_) changed_();
  return taken;
}

// Shared by the password, QQ and WeChat sign-ins. The identity is shown immediately, while the
// record requests and the login watch wait for the main loop. The picture is reset so that a
// previous user's does not remain.
void Panel::SignedIn(const std::string& userId, const std::string& name, const std::string& how) {
  userId_ = userId;
  gtk_label_set_text(controls_.userId, ("User " + userId + ", signed in with " + how).c_str());
  gtk_label_set_text(controls_.userName, ("Name: " + (name.empty() ? std::string("-") : name)).c_str());
  gtk_image_set_from_icon_name(controls_.avatar, "avatar-default", GTK_ICON_SIZE_DIALOG);
  gtk_label_set_text(controls_.avatarNote, "");
  ShowStatus("Signed in as " + (name.empty() ? userId : name) + ".");
  // Further exports after the message in hand has been answered.
  Later([this, userId] {
    // Uses userId_ as it is when the job runs, so if a sign-out came in between, it is empty and
    // nothing is requested.
    RequestRecords();
    // Only one watch is started at a time; SignedOut empties watchedUser_, which lets the next
    // sign-in start another.
    if (watchedUser_.empty()) {
      NetSDK_LoginPoll(ToWide(userId).c_str());
      watchedUser_ = userId;
      gtk_label_set_text(controls_.watch, ("Login watch: watching user " + userId + ", once a minute").c_str());
    }
    if (changed_) changed_();
  });
}

// Clearing userId_ turns off RequestRecords and makes DoSignOut report that nobody is signed in.
// The member labels go back to their first texts, except that the watch line also gives the
// reason.
void Panel::SignedOut(const std::string& why) {
  userId_.clear();
  watchedUser_.clear();
  gtk_label_set_text(controls_.userId, "Not signed in");
  gtk_label_set_text(controls_.userName, "");
  gtk_label_set_text(controls_.userRecord, "User information: -");
  gtk_label_set_text(controls_.membership, "Membership: -");
  gtk_label_set_text(controls_.watch, ("Login watch: off (" + why + ")").c_str());
  gtk_image_set_from_icon_name(controls_.avatar, "avatar-default", GTK_ICON_SIZE_DIALOG);
  gtk_label_set_text(controls_.avatarNote, "no picture");
  ShowStatus(why);
}

// The two answers arrive as separate messages, and OnRecord writes each to its own label, so their
// order does not matter.
void Panel::RequestRecords() {
  if (userId_.empty()) return;
  const NetWideString id = ToWide(userId_);
  NetSDK_GetUserInfo(id.c_str());
  NetSDK_GetOfficeUserInfo(id.c_str());
}

// ---------------------------------------------------------------------------
// What the buttons do. Every export returns at once; the outcome arrives as
// a message.
// ---------------------------------------------------------------------------
void Panel::DoSignIn() {
  // The wide texts are temporaries that live until the call returns. The answer comes as
  // WM_NETSDK_LOGIN and replaces the status set below.
  NetSDK_Login(ToWide(Text(controls_.email)).c_str(), ToWide(Text(controls_.password)).c_str());
  ShowStatus("Signing in...");
}

void Panel::DoRegister() {
  NetSDK_Register(ToWide(Text(controls_.email)).c_str(), ToWide(Text(controls_.password)).c_str(),
                  ToWide(Text(controls_.nickname)).c_str());
  ShowStatus("Registering...");
}

void Panel::DoCheckEmail() {
  NetSDK_CheckEmail(ToWide(Text(controls_.email)).c_str());
  ShowStatus("Checking the address...");
}

void Panel::DoSignOut() {
  if (userId_.empty()) {
    ShowStatus("Nobody is signed in.");
    return;
  }
  // The user stays signed in on screen until WM_NETSDK_LOGGED_OUT arrives and SignedOut clears the
  // state.
  NetSDK_Signout(ToWide(userId_).c_str());
  ShowStatus("Signing out...");
}

void Panel::DoSendCode() {
  NetSDK_GetAuth(ToWide(Text(controls_.email)).c_str());
  ShowStatus("Asking for a verification code...");
}

// Needs the e-mail entry as well as the two recovery entries. NetSDK_ResetPWD is not given the
// code, so NetSDK_Verfity has to hand it over first.
void Panel::DoResetPassword() {
  const NetWideString email = ToWide(Text(controls_.email));
  NetSDK_Verfity(email.c_str(), ToWide(Text(controls_.code)).c_str());
  NetSDK_ResetPWD(email.c_str(), ToWide(Text(controls_.newPassword)).c_str());
  ShowStatus("Setting the new password...");
}

// The page's address comes back as WM_NETSDK_WEBPAGE with kind 0, and the user who signed in there
// arrives later through OnHandOff.
void Panel::DoQqSignIn() {
  NetSDK_Third_Login(THIRD_LOGIN_QQ);
  ShowStatus("Asking for the QQ sign-in page...");
}

// Takes the same path as the QQ sign-in, with page kind 1.
void Panel::DoWeixinSignIn() {
  NetSDK_Third_Login(THIRD_LOGIN_WEIXIN);
  ShowStatus("Asking for the WeChat sign-in page...");
}

void Panel::DoBuyMembership() {
  // The address carries the current user: the last sign-in's.
  NetSDK_Pay(u"");
  ShowStatus("Preparing the payment page...");
}

void Panel::DoSendFeedback() {
  // GTK returns null when no file is chosen, and the feedback then goes out without an attachment.
  // Otherwise the name is a new string that must be released with g_free.
  gchar* file = gtk_file_chooser_get_filename(controls_.attachment);
  if (file != nullptr) {
    // The attachment is added before the submit call, which itself names no file.
    NetSDK_FB_AddAccessory(ToWide(file).c_str(), false, 1);
    g_free(file);
  }
  NetSDK_FB_Submit(ToWide(Text(controls_.feedbackText)).c_str(),
                   ToWide(Text(controls_.feedbackContact)).c_str());
  // OnFeedback replaces this text with "Uploading..." at stage 0 and with the thanks at stage 1.
  gtk_label_set_text(controls_.feedbackState, "Waiting to upload...");
}

}  // namespace panel

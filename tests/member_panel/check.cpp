// The member panel journey's own checks, independent of what the panel
// printed: `seed DATA_DIR` gives the services a reward list before the run;
// `verify JOURNEY_DIR` looks at every picture (a real window, not a blank
// or single-colour image; the browser's area showing its page where a step
// used it) and at what the services stored (the accounts, the new password,
// the bought membership, the feedback with its attachment).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codec/crypto.h"
#include "services/store.h"

namespace {

namespace fs = std::filesystem;
using orvu::services::Store;

// One picture the journey has to leave behind; `withPage` asks for the extra check of the
// browser's area.
struct Picture {
  const char* file;
  bool withPage;
};

// A picture that is not listed here is never looked at, and a listed one that is absent fails the
// check, so this table has to follow the journey's steps.
const Picture kPictures[] = {
    {"01-start.png", false},          {"02-check-email.png", false},   {"03-register.png", false},
    {"04-wrong-password.png", false}, {"05-recover-password.png", false}, {"06-sign-in.png", false},
    {"07-sign-out.png", false},       {"08-qq-sign-in.png", true},     {"09-payment.png", true},
    {"10-weixin-sign-in.png", true},  {"11-feedback.png", false},      {"12-services-restart.png", false},
    {"13-bad-input.png", false},
};

// Counted rather than acted on at once, so that one run reports every fault it finds; Verify turns
// the count into the exit status.
int failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "member_panel_check: %s\n", what.c_str());
  ++failures;
}

// Distinct colours in a rectangle (fractions of the picture), and the share
// of the most common one.
struct Colours {
  std::size_t distinct = 0;
  // An area without pixels keeps the look of a single colour and so fails the blank checks.
  double commonest = 1.0;
};

// The edges are cut down to whole pixels, and the right and bottom ones are excluded. In an
// 800x500 picture the fractions 0.45, 0.12, 0.95, 0.5 cover columns 360 to 759 and rows 60 to 249,
// 76000 pixels.
Colours CountColours(GdkPixbuf* picture, double left, double top, double right, double bottom) {
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  std::map<std::uint32_t, std::size_t> counts;
  std::size_t total = 0;
  for (int y = static_cast<int>(top * height); y < static_cast<int>(bottom * height); ++y) {
    for (int x = static_cast<int>(left * width); x < static_cast<int>(right * width); ++x) {
      // Rows can be padded at their end, so the step from row to row is the stride, not width
      // times channels.
      const guchar* p = pixels + y * stride + x * channels;
      // Packs red, green and blue into one key, 255, 128, 0 becoming 0xFF8000; an alpha channel is
      // left out of the comparison.
      ++counts[(p[0] << 16) | (p[1] << 8) | p[2]];
      ++total;
    }
  }
  Colours colours;
  colours.distinct = counts.size();
  std::size_t most = 0;
  for (const auto& [colour, count] : counts) most = std::max(most, count);
  colours.commonest = total ? static_cast<double>(most) / total : 1.0;
  return colours;
}

// Only a file that can't be loaded ends the check early. Otherwise each test reports for itself,
// and one picture can add several failures.
void VerifyPicture(const fs::path& file, bool withPage) {
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(file.c_str(), &error);
  if (picture == nullptr) {
    Fail(file.string() + ": " + (error ? error->message : "not a picture"));
    if (error) g_error_free(error);
    return;
  }
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  if (width < 800 || height < 500) Fail(file.string() + ": only " + std::to_string(width) + "x" + std::to_string(height));
  const Colours whole = CountColours(picture, 0, 0, 1, 1);
  // A drawn window needs at least 64 colours, with none covering more than 90 percent of it.
  if (whole.distinct < 64 || whole.commonest > 0.9) {
    Fail(file.string() + ": " + std::to_string(whole.distinct) + " colours, the commonest covers " +
         std::to_string(whole.commonest));
  }
  // The browser sits in the right part of the window, under its buttons.
  const Colours page = CountColours(picture, 0.45, 0.12, 0.95, 0.5);
  // Looser limits than for the window, since a plain page is mostly background: of 76000 pixels,
  // 380 in other colours are enough if there are 8 colours in all.
  if (withPage && (page.distinct < 8 || page.commonest > 0.995)) {
    Fail(file.string() + ": the browser's area is blank (" + std::to_string(page.distinct) + " colours)");
  }
  g_object_unref(picture);
}

// Writes straight into DATA_DIR, whereas Verify opens the "services" directory under its own
// argument; both see the same store only if DATA_DIR is that directory.
int Seed(const std::string& dataDir) {
  fs::create_directories(dataDir);
  Store store(dataDir);
  store.SetRewards({3, {{"Lucky Lin", "VIP 12 months"}, {"Happy Han", "VIP 1 month"}}});
  return 0;
}

int Verify(const fs::path& dir) {
  for (const Picture& picture : kPictures) VerifyPicture(dir / picture.file, picture.withPage);

  Store store((dir / "services").string());
  const auto member = store.FindAccountByEmail("member@orvu.test");
  if (!member) {
    Fail("the registered account is not stored");
  } else if (member->passwordHash != orvu::Md5Hex("second-secret")) {
    Fail("the password was not changed to the new one");
  }
  const auto qq = store.FindAccountByEmail("qq:Orvu user");
  // Without the account there is no membership either, so the one message below covers both cases.
  const auto membership = qq ? store.FindMembership(qq->userId) : std::nullopt;
  // The expiry date only has to be set; which date it is goes unchecked.
  if (!membership || membership->userType != 2 || membership->expireDate.empty()) {
    Fail("the QQ account did not buy the 12-month membership");
  }
  if (!store.FindAccountByEmail("weixin:Wei")) Fail("the WeChat account is not stored");

  const auto attachment = dir / "attachment.txt";
  bool found = false;
  // Records with another text or contact are passed over; each one that matches must carry the
  // attachment.
  for (const auto& record : store.Feedback()) {
    if (record.content != "The panel works well." || record.contact != "member@orvu.test") continue;
    found = true;
    std::error_code error;
    // The stored name may have more around "attachment.txt". If the local file can't be read,
    // file_size returns its error value instead of throwing; that becomes -1 here and equals no
    // real size.
    if (record.fileName.find("attachment.txt") == std::string::npos ||
        record.fileSize != static_cast<std::int64_t>(fs::file_size(attachment, error))) {
      Fail("the feedback arrived without its attachment (" + record.fileName + ")");
    }
  }
  if (!found) Fail("the feedback did not arrive");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Any other number of arguments leaves the command empty and leads to the usage text, so argv[2]
  // is read only when it exists.
  const std::string command = argc == 3 ? argv[1] : "";
  if (command == "seed") return Seed(argv[2]);
  if (command == "verify") return Verify(argv[2]);
  std::fprintf(stderr, "usage: member_panel_check seed DATA_DIR | verify JOURNEY_DIR\n");
  return 2;
}

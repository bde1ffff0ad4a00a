// The avatar download: the picture named by a QQ or WeChat login result is
// stored under the application-data folder, one file per user id.
#include <random>

#include "codec/crypto.h"
#include "codec/hex_text.h"
#include "codec/wide_string.h"
#include "platform/files.h"
#include "workers/cnet_third.h"

namespace orvu {
namespace {

// Creates `path` and its missing parents, outermost first. A path without a
// separator (or with only a leading one) has no parent to go up to.
void CreateFolderChain(const WideString& path) {
  if (path.empty() || platform::PathExists(path)) return;
  const std::size_t separator = path.rfind(platform::PathSeparator());
  if (separator != WideString::npos && separator > 0) {
    CreateFolderChain(path.substr(0, separator));
  }
  // Not checked here: a folder that cannot be made shows as a failed open.
  platform::CreateDirectoryOnce(path);
}

std::optional<WideString> AvatarFolder() {
  std::optional<WideString> folder = platform::AppDataFolder();
  if (!folder) return std::nullopt;
  const NetChar separator = platform::PathSeparator();
  *folder += separator;
  *folder += NETSDK_TEXT("rerovodori");
  *folder += separator;
  *folder += NETSDK_TEXT("UserImage");
  return folder;
}

// Eight hexadecimal digits that set a temporary file apart from another.
std::string RandomHex() {
  std::random_device source;
  std::string hex;
  AppendHexByte(hex, static_cast<unsigned char>(source()), HexCase::Lower);
  AppendHexByte(hex, static_cast<unsigned char>(source()), HexCase::Lower);
  AppendHexByte(hex, static_cast<unsigned char>(source()), HexCase::Lower);
  AppendHexByte(hex, static_cast<unsigned char>(source()), HexCase::Lower);
  return hex;
}

// One file per user id, whatever the picture's own address is called.
WideString FileInFolder(const WideString& folder, const std::string& userId) {
  return folder + platform::PathSeparator() + AnsiToWide(Md5Hex(userId)) + NETSDK_TEXT(".jpg");
}

// Written beside the picture and put in its place only once whole, so a
// failed download leaves the earlier picture as it was.
WideString DownloadInto(Transport& transport, const std::string& pictureAddress,
                        const WideString& path) {
  const WideString part = path + NETSDK_TEXT(".") + AnsiToWide(RandomHex()) + NETSDK_TEXT(".part");
  platform::StdioFile file = platform::OpenStdioFile(part, "wb");
  if (!file) return WideString();
  // A short write (a full disk) cuts the transfer short.
  const TransferResult result = transport.Download(
      pictureAddress,
      [&](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), file.get()) == piece.size();
      },
      CNet_Third::kMaxPictureBytes);
  // A picture that did not reach the disk whole is no picture.
  const bool written = std::fclose(file.release()) == 0;
  if (result == TransferResult::Ok && written && platform::RenameOver(part, path)) return path;
  platform::RemoveFile(part);
  return WideString();
}

}  // namespace

std::optional<WideString> CNet_Third::AvatarPath(const std::string& userId) {
  const std::optional<WideString> folder = AvatarFolder();
  if (!folder) return std::nullopt;
  return FileInFolder(*folder, userId);
}

WideString CNet_Third::DownloadAvatar(const std::string& pictureAddress,
                                      const std::string& userId) {
  const std::optional<WideString> folder = AvatarFolder();
  if (!folder) return WideString();
  CreateFolderChain(*folder);
  const WideString path = FileInFolder(*folder, userId);
  return worker_.RunOnCallersThread("account-picture", [&](Transport& transport) {
    return DownloadInto(transport, pictureAddress, path);
  });
}

}  // namespace orvu

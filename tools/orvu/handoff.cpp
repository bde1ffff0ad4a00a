/*
 * Turns a browser address into a hand-off record and prints it. ClassifyAddress lets the library
 * classify the address, trims and splits the returned payload, and names the leading fields of a
 * successful login. PrintHandOff then writes the same record both as JSON and as text.
 */
#include "tools/orvu/handoff.h"

#include "tools/orvu/utf.h"

namespace orvu::tool {

std::string BrowserKindName(int kind) {
  switch (kind) {
    case MSG_BROWSER_NONE: return "MSG_BROWSER_NONE";
    case MSG_BROWSER_QQ_LOGIN: return "MSG_BROWSER_QQ_LOGIN";
    case MSG_BROWSER_WEIXIN_LOGIN: return "MSG_BROWSER_WEIXIN_LOGIN";
    case MSG_BROWSER_PAY_SUCCESS: return "MSG_BROWSER_PAY_SUCCESS";
    case MSG_BROWSER_CLOSE: return "MSG_BROWSER_CLOSE";
    default: return "unknown";
  }
}

HandOff ClassifyAddress(HostSession& session, const std::string& address) {
  // Not const, because the library call takes a writable pointer to the address.
  std::u16string wideAddress = Utf8ToUtf16(address);
  std::u16string buffer(NETSDK_GETURL_BUFFER_CAPACITY, u'\0');
  HandOff handOff;
  session.RunWhilePumping(
      [&] { handOff.kind = session.Api().GetUrl(wideAddress.data(), buffer.data()); });
  // Cuts the buffer at the first zero; otherwise the padding would hide an empty payload from the
  // test below and a closing "<?>" from ends_with.
  if (const auto end = buffer.find(u'\0'); end != std::u16string::npos) buffer.resize(end);
  handOff.payload = Utf16ToUtf8(buffer);
  // An empty payload returns with the kind alone, so its field list is empty and does not hold one
  // empty field.
  if (buffer.empty()) return handOff;
  handOff.fields = SplitWithAccessor(session.Api(), session.Api().GetUpParamsW, buffer);
  // Every field is followed by "<?>": the piece after the last one is no field.
  if (buffer.ends_with(u"<?>") && !handOff.fields.empty() && handOff.fields.back().empty()) {
    // A payload "a<?>b<?>" split into "a", "b" and "" thus keeps two fields. Only one piece is
    // removed, so a last field that is really empty survives.
    handOff.fields.pop_back();
  }
  // The error payload of a login is text, not a user's data, and must not show up as "userid".
  if (handOff.IsLogin() && !handOff.IsError()) {
    const char* const names[] = {"userid", "rest", "avatar"};
    // Stops at the shorter of the two lists: two fields give only "userid" and "rest", and a
    // fourth stays in fields without a name.
    for (std::size_t i = 0; i < std::size(names) && i < handOff.fields.size(); ++i) {
      handOff.named.emplace_back(names[i], handOff.fields[i]);
    }
  }
  return handOff;
}

void PrintHandOff(Output& output, const std::string& address, const HandOff& handOff) {
  Json object = JsonObject("geturl");
  cJSON* o = object.get();
  cJSON_AddStringToObject(o, "address", address.c_str());
  cJSON_AddNumberToObject(o, "kind", handOff.kind);
  // cJSON copies the text, so the temporary string may end with this statement.
  cJSON_AddStringToObject(o, "name", BrowserKindName(handOff.kind).c_str());
  cJSON_AddStringToObject(o, "payload", handOff.payload.c_str());
  cJSON* fields = cJSON_AddArrayToObject(o, "fields");
  for (const auto& field : handOff.fields)
    cJSON_AddItemToArray(fields, cJSON_CreateString(field.c_str()));
  // Named values stand directly in the object beside "kind", in addition to their place in the
  // "fields" array.
  for (const auto& [name, value] : handOff.named)
    cJSON_AddStringToObject(o, name.c_str(), value.c_str());

  std::string text = "NetSDK_GetUrl: " + std::to_string(handOff.kind) + ", " +
                     BrowserKindName(handOff.kind) + "\n";
  if (!handOff.payload.empty()) text += "  payload: " + handOff.payload + "\n";
  for (std::size_t i = 0; i < handOff.fields.size(); ++i) {
    text += "  field " + std::to_string(i) + ": " + handOff.fields[i] + "\n";
  }
  for (const auto& [name, value] : handOff.named) text += "  " + name + ": " + value + "\n";
  output.PrintResult(object, text);
}

}  // namespace orvu::tool

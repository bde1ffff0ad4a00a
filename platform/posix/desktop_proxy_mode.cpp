// GNOME's proxy mode through GSettings (org.gnome.system.proxy, key
// "mode"), with GIO loaded on first use in a GNOME session only (where its
// programs have loaded it already), so that a desktop without a proxy
// setting is told so without libproxy and its plugins.
#include "platform/posix/desktop_proxy_mode.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orvu::platform::posix {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool Is(const char* name, std::string_view text) {
  const char* value = std::getenv(name);
  return value != nullptr && text == value;
}

// As libproxy's GNOME plugin tells a GNOME session.
bool GnomeSession() {
  return Set("GNOME_DESKTOP_SESSION_ID") || Is("DESKTOP_SESSION", "gnome") ||
         Is("DESKTOP_SESSION", "gnome-wayland");
}

bool KdeSession() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return Set("KDE_FULL_SESSION") || (desktop != nullptr && std::strstr(desktop, "KDE") != nullptr);
}

// The proxy settings' GSettings object, made once and kept for the process:
// reading a key of it is cheap and sees the settings as they are now.
struct ProxySettingsObject {
  void* settings = nullptr;
  char* (*getString)(void*, const char*) = nullptr;
  void (*free)(void*) = nullptr;
};

const ProxySettingsObject* GnomeProxySettings() {
  static const ProxySettingsObject object = [] {
    ProxySettingsObject made;
    void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (gio == nullptr) return made;
    const auto defaultSource =
        reinterpret_cast<void* (*)()>(dlsym(gio, "g_settings_schema_source_get_default"));
    const auto lookup = reinterpret_cast<void* (*)(void*, const char*, int)>(
        dlsym(gio, "g_settings_schema_source_lookup"));
    const auto settingsNew =
        reinterpret_cast<void* (*)(void*, void*, const char*)>(dlsym(gio, "g_settings_new_full"));
    const auto schemaUnref = reinterpret_cast<void (*)(void*)>(dlsym(gio, "g_settings_schema_unref"));
    const auto getString =
        reinterpret_cast<char* (*)(void*, const char*)>(dlsym(gio, "g_settings_get_string"));
    const auto free = reinterpret_cast<void (*)(void*)>(dlsym(gio, "g_free"));
    if (!defaultSource || !lookup || !settingsNew || !schemaUnref || !getString || !free) return made;
    void* source = defaultSource();
    // Without the schema installed there is no such setting to read (and
    // GSettings would abort the process when asked for it).
    void* schema = source != nullptr ? lookup(source, "org.gnome.system.proxy", 1) : nullptr;
    if (schema == nullptr) return made;
    made.settings = settingsNew(schema, nullptr, nullptr);
    schemaUnref(schema);
    made.getString = getString;
    made.free = free;
    return made;
  }();
  return object.settings != nullptr ? &object : nullptr;
}

}  // namespace

bool DesktopMayNameAProxy() {
  if (!GnomeSession()) return KdeSession();
  const ProxySettingsObject* gnome = GnomeProxySettings();
  if (gnome == nullptr) return true;
  char* mode = gnome->getString(gnome->settings, "mode");
  const bool none = mode != nullptr && std::string_view(mode) == "none";
  gnome->free(mode);
  return !none;
}

}  // namespace orvu::platform::posix

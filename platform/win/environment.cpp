// The process environment on Windows, read in its wide form so that a path
// outside the ANSI code page survives.
#include "platform/environment.h"
#include "platform/win/win32.h"  // first: the headers below need it

namespace orvu::platform {

std::optional<WideText> EnvironmentVariable(const char* name) {
  std::wstring wideName;
  for (const char* c = name; *c != 0; ++c) wideName.push_back(static_cast<wchar_t>(*c));
  const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;  // unset (an empty value needs 1)
  WideText value(needed, L'\0');
  const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
  if (written >= needed) return std::nullopt;  // changed meanwhile
  value.resize(written);
  return value;
}

}  // namespace orvu::platform

// Values fixed when the library is built (generated from the settings file).
#ifndef ORVU_CODEC_BUILD_SETTINGS_H
#define ORVU_CODEC_BUILD_SETTINGS_H

namespace orvu::build_settings {

extern const char kPassportBaseUrl[];
extern const char kPayBaseUrl[];
extern const char kReaderBaseUrl[];
// PEM text of the trusted certificate authorities; empty: the system's store.
extern const char kTrustedCaPem[];

}  // namespace orvu::build_settings

#endif

// The JPEG the passport serves as every account's picture.
#ifndef ORVU_SERVICES_ACCOUNT_PICTURE_H
#define ORVU_SERVICES_ACCOUNT_PICTURE_H

#include <string>

namespace orvu::services {

std::string AccountPictureJpeg();

}  // namespace orvu::services

#endif

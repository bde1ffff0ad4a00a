# Debian's packages, installed by scripts/install-deps.sh.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(cJSON REQUIRED)
if(NOT TARGET cjson)
  message(FATAL_ERROR "cJSON's CMake package did not define the cjson target")
endif()

// The network stack's global set-up: OpenSSL's (through codec), libcurl's
// and the system's sockets, held for as long as the object lives.
#ifndef ORVU_NET_NETWORK_LIBRARY_H
#define ORVU_NET_NETWORK_LIBRARY_H

namespace orvu {

class NetworkLibrary {
 public:
  NetworkLibrary();
  // Undoes what the constructor set up, in reverse. Only once no transfer
  // runs any more.
  ~NetworkLibrary();
  NetworkLibrary(const NetworkLibrary&) = delete;
  NetworkLibrary& operator=(const NetworkLibrary&) = delete;

  // False when libcurl or the sockets could not be set up: no transfer can run.
  bool Started() const { return curlStarted_ && socketsStarted_; }

 private:
  bool curlStarted_ = false;
  bool socketsStarted_ = false;
};

}  // namespace orvu

#endif

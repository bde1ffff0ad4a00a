// Work on the host's own thread: while an OnTheHostsThread lives, the
// transfers of its thread never wait for the proxy settings' automatic
// configuration (discovery, a script), which can take seconds.
#ifndef ORVU_NET_HOSTS_THREAD_H
#define ORVU_NET_HOSTS_THREAD_H

namespace orvu {

class OnTheHostsThread {
 public:
  OnTheHostsThread();
  ~OnTheHostsThread();
  OnTheHostsThread(const OnTheHostsThread&) = delete;
  OnTheHostsThread& operator=(const OnTheHostsThread&) = delete;

  // True on a thread where one lives.
  static bool Here();

 private:
  bool before_;
};

}  // namespace orvu

#endif

/*
 * Keeps one flag per thread; a guard saves the earlier value and restores it, so guards can nest.
 */
#include "net/hosts_thread.h"

namespace orvu {
namespace {

thread_local bool t_onTheHostsThread = false;

}  // namespace

OnTheHostsThread::OnTheHostsThread() : before_(t_onTheHostsThread) { t_onTheHostsThread = true; }

OnTheHostsThread::~OnTheHostsThread() { t_onTheHostsThread = before_; }

bool OnTheHostsThread::Here() { return t_onTheHostsThread; }

}  // namespace orvu

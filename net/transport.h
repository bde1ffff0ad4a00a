// Transport: HTTP(S) transfers that return what they came to. It sends no
// message and keeps no answer: each call gives back a value, and the
// operation that asked decides what the host hears.
#ifndef ORVU_NET_TRANSPORT_H
#define ORVU_NET_TRANSPORT_H

#include <chrono>
#include <string>
#include <string_view>

#include "net/answer_piece.h"
#include "net/transfer_end.h"
#include "net/transfer_result.h"

namespace orvu {

// An answer collected whole, however many pieces the transport delivers.
struct Answer {
  TransferResult result = TransferResult::Failed;
  long status = 200;         // the answer's status, with or without a body (200 without an answer)
  bool bodyArrived = false;  // at least one piece of a body arrived
  std::string body;          // the pieces taken, in order

  // The service answered with a status other than 200, with a body or
  // without one.
  bool Rejected() const { return status != 200; }
};

// The part of an answer's piece before its first zero byte: a text answer
// ends there.
std::string_view UpToFirstZero(std::string_view piece);

class Transport {
 public:
  static constexpr std::chrono::milliseconds kGetTimeout{15000};
  static constexpr std::chrono::milliseconds kPostTimeout{30000};

  Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Every transfer has a handle of its own and the transport keeps no
  // state, so transfers never wait for one another: one worker's run one
  // after another because its operations do. A few bytes that cannot stand
  // in a URL are escaped (see url_text.h); everything else goes as given.

  // Every transfer but Download takes at most kMaxAnswerBytes of body: a
  // longer answer ends as Failed, like one dropped mid-body. An answer
  // collected whole ends at its first zero byte: the body holds what came
  // before it.
  //
  // The status decides: with 200 every piece is kept; with any other the
  // transfer is cut short at its first piece, and a body-less one ends
  // the same way (result Failed, Rejected()).
  Answer Get(const std::string& url, TransferKind kind = TransferKind::Read);
  // Every piece is kept whatever the status; result Ok whatever it is.
  Answer GetAnyStatus(const std::string& url);
  // A file's bytes: only a 200 answer's pieces go to `sink`, at most
  // `maxBytes` in all. Another status or more bytes end the transfer as
  // Failed, and so does a body-less answer other than 200.
  TransferResult Download(const std::string& url, const PieceSink& sink, std::size_t maxBytes);

  // Multipart POST of two parts: "SuggestText" ("application/text", the
  // text up to its first zero byte) and "FileData" ("application/binary",
  // announced as `fileName`, every byte of `fileData`, sent from the
  // caller's buffer). The answer is read and dropped. A redirect is followed
  // only within the upload's own origin; one to another origin ends the
  // upload as Failed before anything goes there. An unresolvable host
  // counts as Failed here.
  // An upload is a write (see EndTransfers).
  TransferResult PostForm(const std::string& url, const std::string& suggestionText,
                          std::string_view fileData, const std::string& fileName) const;

  // Ends this transport's transfers, from any thread, without waiting:
  // reads at once (those that run and every later one fail), writes once
  // `writesUntil` has come. Ends a transfer in a name look-up or a connect
  // as promptly as one that waits for an answer.
  void EndTransfers(TransferEnd::Clock::time_point writesUntil) { end_.EndAll(writesUntil); }
  // EndTransfers has been called: a read would fail at once, so work done
  // only to send one (an encryption) may stop.
  bool ReadsEnded() const { return end_.Ending(); }
  // Waits for `duration`, or less once EndTransfers has been called; false then.
  bool PauseUnlessEnded(std::chrono::milliseconds duration) const {
    return end_.PauseUnlessEnded(duration);
  }

 private:
  mutable TransferEnd end_;  // ended from another thread, whatever the caller may change
};

}  // namespace orvu

#endif

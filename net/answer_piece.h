// How an answer's body reaches its reader, piece by piece, and the most it
// may hold: what the transport's callers see of a transfer's options.
#ifndef ORVU_NET_ANSWER_PIECE_H
#define ORVU_NET_ANSWER_PIECE_H

#include <cstddef>
#include <functional>
#include <string_view>

namespace orvu {

// Takes one piece of an answer's body; false aborts the transfer.
using PieceSink = std::function<bool(std::string_view piece)>;

// The most a service answer may hold. A longer one ends the transfer as a
// failure, like a connection dropped mid-answer.
inline constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

}  // namespace orvu

#endif

// Splitting the library's joined result texts: each field is followed by
// its separator; there is no escaping.
#ifndef ORVU_DATA_SPLIT_H
#define ORVU_DATA_SPLIT_H

#include <string>
#include <string_view>
#include <vector>

namespace orvu {

// The pieces of `text` that end with an occurrence of `separator`, found
// left to right without overlap. What follows the last occurrence forms no
// piece, so callers append one separator when the last field counts too.
// An empty separator finds nothing.
template <typename Char>
std::vector<std::basic_string<Char>> Split(std::basic_string_view<Char> text,
                                           std::basic_string_view<Char> separator) {
  std::vector<std::basic_string<Char>> pieces;
  if (separator.empty()) return pieces;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t found = text.find(separator, position);
    if (found == std::basic_string_view<Char>::npos) break;
    pieces.emplace_back(text.substr(position, found - position));
    position = found + separator.size();
  }
  return pieces;
}

template <typename Char>
std::vector<std::basic_string<Char>> Split(const std::basic_string<Char>& text,
                                           const std::basic_string<Char>& separator) {
  return Split(std::basic_string_view<Char>(text), std::basic_string_view<Char>(separator));
}

}  // namespace orvu

#endif

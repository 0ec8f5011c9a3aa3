#pragma once
// Reading a large text file line by line at the speed of the disk: the
// file is read in large blocks with read() into one buffer, and each line is
// handed out as a view into that buffer, found with memchr, not copied
// byte by byte. For files that may be large (a PGN database); TextReader
// remains the reader for the small text files.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace rookline::platform {

class LineReader {
 public:
  // Lines longer than `longestLine` bytes are cut to it (the rest of the
  // line is skipped); the buffer holds one longest line and one block.
  explicit LineReader(std::size_t longestLine, std::size_t blockSize = std::size_t{1} << 20);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False when the file is missing or is not a plain file that can be read;
  // error() says why.
  bool open(const std::filesystem::path& directory, std::string_view name);
  // The next line without its line end (LF, CR LF or a lone CR), valid until
  // the next call; none at the end of the file or after a failed read. A
  // last line without a line end is a line; an empty file has none.
  std::optional<std::string_view> nextLine();
  // True once a read has failed; error() says why.
  bool failed() const { return static_cast<bool>(error_); }
  const std::error_code& error() const { return error_; }
  void close();

 private:
  // Moves what is not handed out yet to the front of the buffer and reads
  // the next block after it; false at the end of the file or on a failure.
  bool fill();
  // The first byte at or after `from` equal to `c`, remembered in `next`
  // until the reading passes it; end_ when the buffer holds none.
  std::size_t find(char c, std::size_t& next, std::size_t& searchedTo, std::size_t from);

  std::size_t longestLine_;
  std::size_t blockSize_;
  std::unique_ptr<char[]> buffer_;  // not cleared: only bytes read are looked at
  std::size_t bufferSize_ = 0;
  int descriptor_ = -1;
  std::error_code error_;
  bool endOfFile_ = false;
  bool skipLf_ = false;    // a CR ended the last block: an LF first is its pair
  bool skipping_ = false;  // the rest of a line longer than the longest
  std::size_t begin_ = 0;  // the first byte not handed out yet
  std::size_t end_ = 0;    // the end of the bytes read
  // Where the next LF and CR were found, and how far each was searched
  // (so every byte is searched once for each, whatever the line ends).
  std::size_t nextLf_ = 0, lfSearchedTo_ = 0;
  std::size_t nextCr_ = 0, crSearchedTo_ = 0;
  std::string cut_;  // a line cut to the longest, kept while the rest is skipped
};

}  // namespace rookline::platform

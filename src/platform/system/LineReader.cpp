/*
 * Text is read in blocks into one buffer and handed out as views, so a line is copied only when it
 * must be cut across blocks. After a successful open(), nextLine() asks find() for the nearest
 * line end and calls fill() when the buffer holds none. The offsets all count from the start of
 * the buffer, so code that moves the bytes must move them too.
 */
#include "platform/system/LineReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/FileServices.h"
#include "platform/system/PlainFile.h"

namespace rookline::platform {

LineReader::LineReader(std::size_t longestLine, std::size_t blockSize)
    : longestLine_(longestLine), blockSize_(std::max<std::size_t>(blockSize, 1)) {}

LineReader::~LineReader() {
  close();
}

void LineReader::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

bool LineReader::open(const std::filesystem::path& directory, std::string_view name) {
  close();
  error_.clear();
  endOfFile_ = skipLf_ = skipping_ = false;
  // Search positions left from the previous file would hide line ends in the new one; the buffer
  // itself is kept for reuse.
  begin_ = end_ = nextLf_ = lfSearchedTo_ = nextCr_ = crSearchedTo_ = 0;
  descriptor_ = OpenPlainFile(PathInDirectory(directory, name), FileAccess::Read, error_);
  if (descriptor_ < 0) return false;
  // One longest line not handed out yet, and a whole block after it.
  if (!buffer_) {
    bufferSize_ = longestLine_ + 1 + blockSize_;
    buffer_.reset(new char[bufferSize_]);
  }
  return true;
}

bool LineReader::fill() {
  if (endOfFile_ || descriptor_ < 0 || failed()) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    // An offset already passed becomes 0 instead of wrapping around.
    const auto shift = [&](std::size_t& at) { at = at > begin_ ? at - begin_ : 0; };
    shift(nextLf_);
    shift(lfSearchedTo_);
    shift(nextCr_);
    shift(crSearchedTo_);
    end_ -= begin_;
    begin_ = 0;
  }
  // nextLine() leaves at most longestLine_ bytes here, so there is room to read and a count of 0
  // means the end of the file.
  ssize_t count = 0;
  do {
    count = ::read(descriptor_, buffer_.get() + end_, bufferSize_ - end_);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    error_ = std::error_code(errno, std::generic_category());
    return false;
  }
  if (count == 0) {
    endOfFile_ = true;
    return false;
  }
  end_ += std::size_t(count);
  return true;
}

std::size_t LineReader::find(char c, std::size_t& next, std::size_t& searchedTo,
                             std::size_t from) {
  if (next >= from && next < searchedTo) return next;
  const std::size_t start = std::max(from, searchedTo);
  if (start < end_) {
    if (const void* found = std::memchr(buffer_.get() + start, c, end_ - start)) {
      next = std::size_t(static_cast<const char*>(found) - buffer_.get());
      searchedTo = next + 1;
      return next;
    }
  }
  // Equal values mean nothing was found; after fill() the search resumes here, not at the start of
  // the line.
  next = searchedTo = end_;
  return end_;
}

std::optional<std::string_view> LineReader::nextLine() {
  if (descriptor_ < 0) return std::nullopt;
  for (;;) {
    if (skipLf_ && begin_ < end_) {
      // The LF of a CR LF whose CR ended the last block.
      if (buffer_[begin_] == '\n') ++begin_;
      skipLf_ = false;
    }
    const std::size_t stop =
        std::min(find('\n', nextLf_, lfSearchedTo_, begin_), find('\r', nextCr_, crSearchedTo_, begin_));
    if (stop < end_) {
      std::size_t after = stop + 1;
      if (buffer_[stop] == '\r') {
        if (after < end_)
          after += buffer_[after] == '\n' ? 1 : 0;
        else
          skipLf_ = true;
      }
      // With a longest line of 10, a line of 14 bytes gives its first 10, and begin_ still moves
      // past all 14.
      const std::string_view line(buffer_.get() + begin_, std::min(stop - begin_, longestLine_));
      begin_ = after;
      if (skipping_) {
        skipping_ = false;
        return std::string_view(cut_);
      }
      return line;
    }
    // Exactly longestLine_ bytes without a line end may still be a whole line; one more proves it
    // too long.
    if (!skipping_ && end_ - begin_ > longestLine_) {
      // A line longer than the longest: its start is kept aside while the
      // rest is read and skipped.
      cut_.assign(buffer_.get() + begin_, longestLine_);
      skipping_ = true;
    }
    if (skipping_) begin_ = end_;
    if (!fill()) {
      // After a failed read the unfinished line is dropped, not passed off as a whole one.
      if (failed()) return std::nullopt;
      if (skipping_) {
        skipping_ = false;
        return std::string_view(cut_);
      }
      if (begin_ == end_) return std::nullopt;
      const std::string_view line(buffer_.get() + begin_, end_ - begin_);
      begin_ = end_;
      return line;
    }
  }
}

}  // namespace rookline::platform

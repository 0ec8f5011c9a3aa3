#pragma once
// The private line as a kind of call line: a TCP line wrapped by the call's
// PrivateSession (PrivateLine.h), and the handshake that leads to one,
// a phase of its own that yields the private call or a reason for refusing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event/Time.h"
#include "platform/modem/CallLine.h"
#include "platform/modem/LineKey.h"
#include "platform/modem/PrivateLine.h"
#include "platform/modem/TcpLine.h"

namespace rookline::platform {

// What a station's player is told after NO CARRIER when a private call
// ended without the other side's last record.
inline constexpr std::string_view kSayLineCut =
    "The line was cut: the other station did not hang up.";

class PrivateCall final : public CallLine {
 public:
  // `unsent` are the handshake's last bytes, which go out before the
  // first record.
  PrivateCall(TcpLine line, PrivateSession session, std::vector<std::uint8_t> unsent);
  ~PrivateCall() override;
  PrivateCall(const PrivateCall&) = delete;
  PrivateCall& operator=(const PrivateCall&) = delete;

  LineResult receive(std::span<std::uint8_t> into) override;
  LineResult send(std::span<const std::uint8_t> bytes) override;
  bool flush() override;
  bool sending() const override { return !sealed_.empty(); }
  bool readable() const override { return openedRead_ < opened_.size(); }
  bool hungUp() const override { return line_.hungUp(); }
  bool isOpen() const override { return line_.isOpen(); }
  int fd() const override { return line_.fd(); }
  // Sends the call's last record, then closes: the other side knows it
  // was hung up, not cut. Not after a record failed its check.
  void close() override;
  bool isPrivate() const override { return true; }
  std::vector<std::uint8_t> endWhileHeld() override;
  std::string endedBecause() const override { return ended_; }
  std::string_view sayAfterEnd() const override { return cut_ ? kSayLineCut : std::string_view(); }
  std::string peerName() const override { return line_.peerName(); }
  std::optional<std::chrono::microseconds> roundTrip() const override { return line_.roundTrip(); }

 private:
  enum class Read { Nothing, Progress, Ended };
  // Reads at most one record's worth from the socket.
  Read readRecord();

  TcpLine line_;
  PrivateSession session_;
  std::vector<std::uint8_t> opened_;  // plain bytes not yet read
  std::size_t openedRead_ = 0;
  std::vector<std::uint8_t> sealed_;  // records the socket has not yet taken
  std::string ended_;
  bool cut_ = false;
};

// A connection proving the line key: the handshake and what it has not
// yet managed to send.
class ProvingLine {
 public:
  enum class Step { Going, Done, Failed };

  // An answerer given `recent` refuses first messages it answered before.
  ProvingLine(TcpLine line, PrivateRole role, const LineKey& key, TimePoint started,
              RecentHellos* recent = nullptr);
  ProvingLine(ProvingLine&&) noexcept;
  ProvingLine& operator=(ProvingLine&&) noexcept;
  ~ProvingLine();

  // Sends what the handshake has to say and feeds it what came, taking no
  // byte that belongs to the call after it.
  Step step();
  // The private call, once Done: the line and its session.
  std::unique_ptr<PrivateCall> takeCall();
  // Why it failed, for the log, and as the player can act on it.
  const std::string& why() const { return why_; }
  PrivateRefusal refusal() const { return refusal_; }

  // This side has said something. An answering side says nothing before
  // the caller's first message proved the key.
  bool spoke() const { return spoke_; }
  TimePoint started() const { return started_; }
  bool wantsToSend() const { return !unsent_.empty(); }
  int fd() const { return line_.fd(); }
  std::string peerName() const { return line_.peerName(); }

 private:
  TcpLine line_;
  std::unique_ptr<PrivateHandshake> handshake_;
  std::vector<std::uint8_t> unsent_;
  TimePoint started_{};
  bool spoke_ = false;
  std::string why_;
  PrivateRefusal refusal_ = PrivateRefusal::None;
};

}  // namespace rookline::platform

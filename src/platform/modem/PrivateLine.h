#pragma once
// The private line: what two built-in modems that hold the same LineKey
// put on their TCP connection instead of the stations' bytes in the clear.
// The handshake is the Noise Protocol Framework's
// Noise_NNpsk0_25519_ChaChaPoly_BLAKE2b (NoiseHandshake.h) with the line key
// as its pre-shared key; nothing here touches a socket, so both ends of a
// call can be run against each other, or fed any bytes, in one process.
//
// Protocol, version 2. K is the line key; the caller speaks first.
//
//   prologue  "Rookline private line" || 2 || 2  (the version byte each
//             side sends in the clear, so a changed one fails the handshake)
//   1. caller -> answerer (49 bytes):  version 2, Noise message 1 (-> psk, e)
//      The answerer opens it before it sends anything, so a caller that
//      does not hold K (a plain TCP client, a modem without the key,
//      another key) gets not one byte back and is let go.
//   2. answerer -> caller (49 bytes):  version 2, Noise message 2 (<- e, ee)
//   3. caller -> answerer (16 bytes):  the confirmation, the caller's first
//      transport message: an empty text sealed under its sending key with
//      the handshake hash as associated data. Only a caller that took part
//      in this exchange (holding the secret of message 1's ephemeral key)
//      can make it, so a replayed message 1 never rings the answering
//      station. An answering modem also remembers the ephemeral keys of
//      the last RecentHellos::kRemembered first messages it answered and lets a
//      repeat go at once, unanswered (RecentHellos).
//   Then each direction is a stream of records, each
//      header (2 bytes, big-endian: the top bit marks the call's last
//              record, the low 11 bits count its plain bytes, 1-1024, or
//              0-1024 in the last record),
//      the plain bytes sealed by the direction's Noise cipher (its nonce
//      counting the records), with the header as associated data,
//   so a changed, repeated, reordered or dropped record, or a changed
//   header, fails to open, and the call ends without handing on any of it.
//   The side that hangs up sends the last record before it closes; a
//   connection that ends without one was cut by someone on the way, and
//   the station is told so.
//
// A version 1 caller (three messages of Rookline's own) that proves the key
// with its first message is answered with the one byte 2 and let go, so it
// says the other station does not speak its private line; a version 1
// answerer lets a version 2 caller go without a word, which the caller
// reports as another key or another version.
//
// What it protects against: anyone without K calling in, listening to the
// call, or changing, replaying, reordering or cutting its bytes unnoticed
// (a cut call ends, and says it was cut); a K stolen later does not open
// calls recorded before (the ephemeral keys are thrown away after each
// call). What it does not: a stolen K lets the thief call in or answer as
// either player; the sizes and timing of the records show how much is typed
// and when (traffic analysis); the addresses show who calls whom; a replay
// of a first message older than the answering modem's memory is answered
// (49 bytes nobody without the caller's ephemeral secret can use) and holds
// one of the screening places for up to the handshake time; a flood of
// callers faster than a round trip can crowd the answering modem's
// screening out (see HayesModem.h), though one stranger calling again and
// again cannot.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/modem/LineKey.h"
#include "platform/modem/NoiseHandshake.h"

namespace rookline::platform {

inline constexpr std::uint8_t kPrivateLineVersion = 2;
// The version before: a caller of that version still hears why it is let go.
inline constexpr std::uint8_t kOldPrivateLineVersion = 1;
// Bytes of the caller's first message.
inline constexpr std::size_t kPrivateHelloBytes = 1 + NoiseHandshake::kFirstMessageBytes;  // 49
// Bytes of the answer, and of the caller's confirmation.
inline constexpr std::size_t kPrivateAnswerBytes = 1 + NoiseHandshake::kSecondMessageBytes;  // 49
inline constexpr std::size_t kPrivateConfirmBytes = NoiseCipher::kTagBytes;  // 16
// Bytes of a version 1 caller's first message.
inline constexpr std::size_t kOldPrivateHelloBytes = 65;
// What a modem without a key answers a private caller's first message
// with before it lets the caller go, so that the caller can say why.
inline constexpr std::uint8_t kNoLineKeyAnswer = 0x00;

// How long a private caller's first message is when it starts with this
// byte (either version's), or 0 when no first message starts so.
std::size_t PrivateHelloLength(std::uint8_t firstByte);
// Whether the first bytes a modem without a key got on a call it answered
// may be the start of a private caller's first message (all of it, when
// PrivateHelloLength long): such bytes are not text for its station.
bool MayBePrivateHello(std::span<const std::uint8_t> firstBytes);

// Why a handshake was refused, as a player can act on it.
enum class PrivateRefusal {
  None,
  NotPrivate,  // the other side speaks no private line (plain text, an unknown version)
  OldVersion,  // the other side speaks the private line's version 1
  NoLineKey,   // the other side is a modem that holds no line key
  AnotherKey,  // the other side does not hold this line key
  AnotherKeyOrVersion,  // the other side let go without a word: another key, or version 1
  Damaged,     // the other side's message was unusable
  Replayed,    // the caller's first message was answered before
};

// The ephemeral keys of the first messages an answering modem answered
// lately: a first message heard again is a replay, and is let go unanswered.
class RecentHellos {
 public:
  static constexpr std::size_t kRemembered = 1024;
  using EphemeralKey = std::array<std::uint8_t, 32>;
  // False when the key was seen (and is remembered); true, remembering it
  // (and forgetting the oldest beyond kRemembered), when it is new.
  bool remember(const EphemeralKey& key);

 private:
  struct KeyHash {
    std::size_t operator()(const EphemeralKey& key) const;
  };
  std::deque<EphemeralKey> order_;
  std::unordered_set<EphemeralKey, KeyHash> seen_;
};

// One call's two directions, once the handshake is done.
class PrivateSession {
 public:
  // Plain bytes in one record at most.
  static constexpr std::size_t kMaxRecord = 1024;
  // What a record adds to its plain bytes.
  static constexpr std::size_t kRecordOverhead = 2 + NoiseCipher::kTagBytes;

  PrivateSession(NoiseCipher sending, NoiseCipher receiving);
  PrivateSession(PrivateSession&&) noexcept;
  PrivateSession& operator=(PrivateSession&&) noexcept;
  ~PrivateSession();

  // Appends plain bytes to `out` as records.
  void seal(std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out);
  // Appends the call's last record, which carries nothing: this side hangs
  // up. Nothing may be sealed after it.
  void sealLast(std::vector<std::uint8_t>& out);

  // How many more bytes complete the record being read (at least 1), so a
  // reader takes no more from its socket than one record; 0 once broken.
  std::size_t bytesWanted() const;
  // Takes bytes from the line (at most bytesWanted() are used; the count
  // used is returned) and appends the plain bytes of every record they
  // complete to `plain`. Once a record fails to open, or a byte comes after
  // the last record, the session is broken for good and takes nothing more.
  std::size_t open(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& plain);
  bool broken() const { return !problem_.empty(); }
  // The other side's last record came: it hung up.
  bool heardLast() const { return heardLast_; }
  // Why, for the log.
  const std::string& problem() const { return problem_; }

 private:
  NoiseCipher sending_;
  NoiseCipher receiving_;
  std::vector<std::uint8_t> record_;  // the record being read
  bool heardLast_ = false;
  bool saidLast_ = false;
  std::string problem_;
};

enum class PrivateRole { Caller, Answerer };

// One side of the handshake, fed the other side's bytes.
class PrivateHandshake {
 public:
  enum class State { Going, Done, Refused };

  // The caller's first message is ready in takeOutput() at once. An
  // answerer given `recent` refuses a first message it remembers there
  // and remembers each one it answers; it must outlive the handshake.
  PrivateHandshake(PrivateRole role, const LineKey& key, RecentHellos* recent = nullptr);
  ~PrivateHandshake();
  PrivateHandshake(const PrivateHandshake&) = delete;
  PrivateHandshake& operator=(const PrivateHandshake&) = delete;

  // Bytes still needed for the other side's next message (0 when done or
  // refused).
  std::size_t bytesWanted() const;
  // Takes at most bytesWanted() of `bytes`, returning how many it took.
  std::size_t feed(std::span<const std::uint8_t> bytes);
  // Bytes to send to the other side; taking them empties it. A refused
  // answerer may still have one byte for a version 1 caller.
  std::vector<std::uint8_t> takeOutput();

  State state() const { return state_; }
  // Why it was refused, for the log (never any key material).
  const std::string& refusal() const { return refusal_; }
  PrivateRefusal refusalKind() const { return refusalKind_; }
  // The session, once Done; the handshake is finished with afterwards.
  PrivateSession takeSession();

 private:
  void refuse(PrivateRefusal kind, std::string why);
  void answererHeard();
  void answererHeardOldHello();
  void callerHeard();
  void answererConfirmed();

  PrivateRole role_;
  State state_ = State::Going;
  std::array<std::uint8_t, LineKey::kBytes> oldHelloKey_{};  // version 1's, to answer its callers
  RecentHellos* recent_;
  std::unique_ptr<NoiseHandshake> noise_;
  NoiseCipher sending_;    // this side's, once the handshake split
  NoiseCipher receiving_;
  NoiseHandshake::Hash hash_{};
  std::vector<std::uint8_t> inbound_;  // the message being read
  std::size_t expected_ = 0;           // its length
  std::vector<std::uint8_t> output_;
  std::string refusal_;
  PrivateRefusal refusalKind_ = PrivateRefusal::None;
};

}  // namespace rookline::platform

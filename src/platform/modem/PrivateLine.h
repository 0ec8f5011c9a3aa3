#pragma once
// The private line: what two built-in modems that hold the same LineKey
// put on their TCP connection instead of the stations' bytes in the clear.
// Everything here is libsodium's own constructions, composed as its
// documentation describes; nothing here touches a socket, so both ends of
// a call can be run against each other, or fed any bytes, in one process.
//
// Protocol, version 1. K is the line key; the caller speaks first.
//
//   hello key   H = crypto_kdf_derive_from_key(K, id 1, context "Rookline")
//   binding key B = crypto_kdf_derive_from_key(K, id 2, context "Rookline")
//
//   1. caller -> answerer (65 bytes):  version 1, c_pk, crypto_auth_H(version, c_pk)
//      c_pk is a fresh crypto_kx key pair's public key. The answerer checks
//      the tag before it sends anything, so a caller that does not hold K
//      (a plain TCP client, a modem without the key, another key) gets not
//      one byte back and is let go.
//   2. answerer -> caller (89 bytes):  version 1, s_pk, confirm_A, header_A
//      s_pk is the answerer's fresh crypto_kx public key. Both sides now
//      compute crypto_kx session keys (the caller as client) and the
//      transcript T = crypto_generichash(message 1, version, s_pk). Each
//      direction's kx key k becomes
//         crypto_generichash(64 bytes, k || T || direction, key B)
//      = its stream key (first 32 bytes) and its confirmation key (last
//      32), so only holders of K derive them, and they belong to this one
//      exchange. confirm_A = crypto_auth(T) under the answerer's
//      confirmation key; header_A starts the answerer's
//      crypto_secretstream_xchacha20poly1305 stream.
//   3. caller -> answerer (56 bytes):  confirm_C, header_C
//      confirm_C = crypto_auth(T || confirm_A) under the caller's
//      confirmation key: a replayed message 1 cannot produce it.
//   Then each direction is a stream of records, each
//      length (2 bytes, big-endian, 1-1024: the plain bytes inside),
//      crypto_secretstream_xchacha20poly1305_push(plain, ad = the length)
//   so a changed, repeated, reordered or dropped record, or a changed
//   length, fails to open, and the call ends without handing on any of it.
//
// What it protects against: anyone without K calling in, listening to the
// call, or changing, replaying, reordering or cutting its bytes unnoticed
// (a cut call ends, like any fall of the line); a K stolen later does not
// open calls recorded before (the kx keys are thrown away after each call).
// What it does not: a stolen K lets the thief call in or answer as either
// player; the sizes and timing of the records show how much is typed and
// when (traffic analysis); the addresses show who calls whom; a flood of
// callers faster than a round trip can crowd the answering modem's
// screening out (see HayesModem.h), though one stranger calling again and
// again cannot.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/modem/LineKey.h"

namespace rookline::platform {

inline constexpr std::uint8_t kPrivateLineVersion = 1;
// Bytes of the caller's first message.
inline constexpr std::size_t kPrivateHelloBytes = 65;
// What a modem without a key answers a private caller's first message
// with before it lets the caller go, so that the caller can say why.
inline constexpr std::uint8_t kNoLineKeyAnswer = 0x00;

// Whether the first bytes a modem without a key got on a call it answered
// may be the start of a private caller's first message (all of it, when
// kPrivateHelloBytes long): such bytes are not text for its station.
bool MayBePrivateHello(std::span<const std::uint8_t> firstBytes);

// Why a handshake was refused, as a player can act on it.
enum class PrivateRefusal {
  None,
  NotPrivate,  // the other side speaks no private line (plain text, another version)
  NoLineKey,   // the other side is a modem that holds no line key
  AnotherKey,  // the other side does not hold this line key
  Damaged,     // the other side's message was unusable
};

// One call's two encrypted streams, once the handshake is done.
class PrivateSession {
 public:
  // Plain bytes in one record at most.
  static constexpr std::size_t kMaxRecord = 1024;
  // What a record adds to its plain bytes.
  static constexpr std::size_t kRecordOverhead = 2 + 17;

  struct Streams;  // libsodium's states
  explicit PrivateSession(std::unique_ptr<Streams> streams);
  PrivateSession(PrivateSession&&) noexcept;
  PrivateSession& operator=(PrivateSession&&) noexcept;
  ~PrivateSession();

  // Appends plain bytes to `out` as records.
  void seal(std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out);

  // How many more bytes complete the record being read (at least 1), so a
  // reader takes no more from its socket than one record.
  std::size_t bytesWanted() const;
  // Takes bytes from the line (at most bytesWanted() are used; the count
  // used is returned) and appends the plain bytes of every record they
  // complete to `plain`. Once a record fails to open the session is broken
  // for good and takes nothing more.
  std::size_t open(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& plain);
  bool broken() const { return !problem_.empty(); }
  // Why, for the log.
  const std::string& problem() const { return problem_; }

 private:
  std::unique_ptr<Streams> streams_;
  std::vector<std::uint8_t> record_;  // the record being read
  std::string problem_;
};

enum class PrivateRole { Caller, Answerer };

// One side of the handshake, fed the other side's bytes.
class PrivateHandshake {
 public:
  enum class State { Going, Done, Refused };

  // The caller's first message is ready in output() at once.
  PrivateHandshake(PrivateRole role, const LineKey& key);
  ~PrivateHandshake();
  PrivateHandshake(const PrivateHandshake&) = delete;
  PrivateHandshake& operator=(const PrivateHandshake&) = delete;

  // Bytes still needed for the other side's next message (0 when done or
  // refused).
  std::size_t bytesWanted() const;
  // Takes at most bytesWanted() of `bytes`, returning how many it took.
  std::size_t feed(std::span<const std::uint8_t> bytes);
  // Bytes to send to the other side; taking them empties it.
  std::vector<std::uint8_t> takeOutput();

  State state() const { return state_; }
  // Why it was refused, for the log (never any key material).
  const std::string& refusal() const { return refusal_; }
  PrivateRefusal refusalKind() const { return refusalKind_; }
  // The streams, once Done; the handshake is finished with afterwards.
  PrivateSession takeSession();

 private:
  struct Secrets;
  void refuse(PrivateRefusal kind, std::string why);
  void answererHeard();
  void callerHeard();
  void answererConfirmed();

  PrivateRole role_;
  State state_ = State::Going;
  std::unique_ptr<Secrets> secrets_;
  std::vector<std::uint8_t> inbound_;  // the message being read
  std::size_t expected_ = 0;           // its length
  std::vector<std::uint8_t> output_;
  std::string refusal_;
  PrivateRefusal refusalKind_ = PrivateRefusal::None;
};

}  // namespace rookline::platform

/*
 * Runs the private line's handshake and seals and opens its records, on byte buffers alone: the
 * owner of the socket passes in what came and sends what is put out. PrivateHandshake::feed
 * gathers one message at a time, up to expected_ bytes, then hands it to the step for its role and
 * stage. The caller sends a hello, gets an answer and confirms it; after that both sides hold a
 * pair of ciphers, which takeSession moves into a PrivateSession. The ciphers count their
 * messages, so records must be opened in the order they were sealed.
 */
#include "platform/modem/PrivateLine.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

namespace rookline::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kPrologueLabel = "Rookline private line";

constexpr std::size_t kHeaderBytes = 2;
// A header is 16 bits: the top bit marks the last record, the low 11 hold the length, and the four
// between (0x7800) must be zero.
constexpr std::uint16_t kLastRecordBit = 0x8000;
constexpr std::uint16_t kLengthBits = 0x07FF;
static_assert(PrivateSession::kMaxRecord <= kLengthBits);

// Version 1's first message: its version, a public key, and a tag under
// crypto_kdf_derive_from_key(K, 1, "Rookline").
constexpr char kOldKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "Rookline";
constexpr std::size_t kOldSignedBytes = 1 + 32;
static_assert(kOldSignedBytes + crypto_auth_BYTES == kOldPrivateHelloBytes);

// The prologue is not sent. Both sides mix it into the handshake hash, so a different label or
// version byte on one side makes the first message fail to open.
Bytes Prologue() {
  Bytes prologue(kPrologueLabel.begin(), kPrologueLabel.end());
  prologue.push_back(kPrivateLineVersion);  // the caller's version byte
  prologue.push_back(kPrivateLineVersion);  // the answerer's
  return prologue;
}

// This is a second copy of the secret; the constructor wipes it once NoiseHandshake has been built
// from it.
NoiseHandshake::Key PresharedKey(const LineKey& key) {
  NoiseHandshake::Key psk{};
  std::copy(key.bytes().begin(), key.bytes().end(), psk.begin());
  return psk;
}

}  // namespace

std::size_t PrivateHelloLength(std::uint8_t firstByte) {
  if (firstByte == kPrivateLineVersion) return kPrivateHelloBytes;
  if (firstByte == kOldPrivateLineVersion) return kOldPrivateHelloBytes;
  return 0;
}

// An unknown first byte has length 0, which a non-empty span exceeds, so it gives false. So do
// more bytes than one hello, since a caller has nothing further to say before the answer.
bool MayBePrivateHello(std::span<const std::uint8_t> firstBytes) {
  return !firstBytes.empty() && firstBytes.size() <= PrivateHelloLength(firstBytes[0]);
}

// ---------------------------------------------------------------------------
// Replays

std::size_t RecentHellos::KeyHash::operator()(const EphemeralKey& key) const {
  // The keys are random points: their first bytes spread well enough.
  std::size_t hash = 0;
  // Copied rather than cast, because the key's bytes need not be aligned for a size_t.
  std::memcpy(&hash, key.data(), sizeof hash);
  return hash;
}

// order_ and seen_ hold the same keys, order_ by age, and must change together. When full, the
// oldest key makes room; a key seen again does not move up.
bool RecentHellos::remember(const EphemeralKey& key) {
  if (seen_.contains(key)) return false;
  if (order_.size() == kRemembered) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
  order_.push_back(key);
  seen_.insert(key);
  return true;
}

// ---------------------------------------------------------------------------
// Records

PrivateSession::PrivateSession(NoiseCipher sending, NoiseCipher receiving)
    : sending_(std::move(sending)), receiving_(std::move(receiving)) {}
// The session can be moved but not copied, as its ciphers are: two copies of one cipher would seal
// different records under the same nonce.
PrivateSession::PrivateSession(PrivateSession&&) noexcept = default;
PrivateSession& PrivateSession::operator=(PrivateSession&&) noexcept = default;
PrivateSession::~PrivateSession() = default;

namespace {

void SealRecord(NoiseCipher& cipher, std::uint16_t header, std::span<const std::uint8_t> plain,
                Bytes& out) {
  // The header travels in the clear, high byte first, and is the cipher's associated data, so
  // changing it fails the tag. Five plain bytes become 2 + 5 + 16 = 23 on the line.
  const std::array<std::uint8_t, kHeaderBytes> bytes = {std::uint8_t(header >> 8),
                                                        std::uint8_t(header)};
  out.insert(out.end(), bytes.begin(), bytes.end());
  if (!cipher.encrypt(bytes, plain, out))
    throw std::runtime_error("the private line's nonce is used up");
}

}  // namespace

void PrivateSession::seal(std::span<const std::uint8_t> plain, Bytes& out) {
  if (saidLast_) throw std::logic_error("PrivateSession::seal after the last record");
  // Empty input writes no record, which matters because open refuses a zero length without the
  // last-record bit.
  while (!plain.empty()) {
    const std::size_t n = std::min(plain.size(), kMaxRecord);
    SealRecord(sending_, std::uint16_t(n), plain.first(n), out);
    plain = plain.subspan(n);
  }
}

// Writes an empty record with the last bit set, 2 + 0 + 16 = 18 bytes. A second call does nothing,
// whereas seal throws from here on.
void PrivateSession::sealLast(Bytes& out) {
  if (saidLast_) return;
  saidLast_ = true;
  SealRecord(sending_, kLastRecordBit, {}, out);
}

// First the rest of the header, then the rest of the record it announces: after the header 00 05
// that is 2 + 5 + 16 - 2 = 21. A reader that takes no more than this stays within one record.
std::size_t PrivateSession::bytesWanted() const {
  if (broken()) return 0;
  if (record_.size() < kHeaderBytes) return kHeaderBytes - record_.size();
  const std::size_t length = ((std::size_t(record_[0]) << 8) | record_[1]) & kLengthBits;
  return kHeaderBytes + length + NoiseCipher::kTagBytes - record_.size();
}

std::size_t PrivateSession::open(std::span<const std::uint8_t> line, Bytes& plain) {
  std::size_t used = 0;
  while (used < line.size() && !broken()) {
    // Tested before more is taken, so a last record that ends the input is fine and just a byte
    // after it breaks the session.
    if (heardLast_) {
      problem_ = "bytes after the other side's last record";
      break;
    }
    const std::size_t take = std::min(bytesWanted(), line.size() - used);
    record_.insert(record_.end(), line.begin() + std::ptrdiff_t(used),
                   line.begin() + std::ptrdiff_t(used + take));
    used += take;
    if (record_.size() < kHeaderBytes) continue;
    const std::uint16_t header = std::uint16_t((record_[0] << 8) | record_[1]);
    const bool last = (header & kLastRecordBit) != 0;
    const std::size_t length = header & kLengthBits;
    // Checked as soon as two bytes are in, before waiting for a body. Plain text starting "GE"
    // reads as 0x4745, which has 0x4000 set among the zero bits and is refused.
    if ((header & ~(kLastRecordBit | kLengthBits)) != 0 || length > kMaxRecord ||
        (length == 0 && !last)) {
      problem_ = "a record header of " + std::to_string(header) + ": the line is not private";
      break;
    }
    if (bytesWanted() > 0) continue;
    // The tag is checked under the next nonce in the count, so a repeated, swapped or dropped
    // record fails here even if its bytes are unchanged.
    if (!receiving_.decrypt(std::span(record_).first(kHeaderBytes),
                            std::span(record_).subspan(kHeaderBytes), plain)) {
      problem_ = "a record failed its check: changed, repeated, reordered or missing bytes";
      break;
    }
    record_.clear();
    heardLast_ = last;
  }
  return used;
}

// ---------------------------------------------------------------------------
// The handshake

PrivateHandshake::PrivateHandshake(PrivateRole role, const LineKey& key, RecentHellos* recent)
    : role_(role), recent_(recent) {
  // Has to come first: the random source and the other libsodium calls below depend on it.
  if (!SodiumReady()) throw std::runtime_error("libsodium cannot start: no random source");
  const Bytes prologue = Prologue();
  NoiseHandshake::Key psk = PresharedKey(key);
  noise_ = std::make_unique<NoiseHandshake>(role == PrivateRole::Caller, prologue, psk);
  sodium_memzero(psk.data(), psk.size());
  // The caller speaks first, so its version byte and message 1 are ready for takeOutput as soon as
  // it is built; the answerer has nothing to send until a hello has been checked.
  if (role_ == PrivateRole::Caller) {
    output_.push_back(kPrivateLineVersion);
    const auto first = noise_->writeMessage({});
    output_.insert(output_.end(), first->begin(), first->end());
    expected_ = kPrivateAnswerBytes;
  } else {
    crypto_kdf_derive_from_key(oldHelloKey_.data(), oldHelloKey_.size(), 1, kOldKdfContext,
                               key.bytes().data());
    expected_ = kPrivateHelloBytes;
  }
}

// Needed besides the wipe in refuse, which a handshake that succeeds does not go through.
PrivateHandshake::~PrivateHandshake() {
  sodium_memzero(oldHelloKey_.data(), oldHelloKey_.size());
}

// Zero once done or refused, so a reader that asks here leaves the call's own bytes in the socket.
std::size_t PrivateHandshake::bytesWanted() const {
  return state_ == State::Going ? expected_ - inbound_.size() : 0;
}

// Worth calling after a refusal too: a version 1 caller that holds the key is still owed one byte.
std::vector<std::uint8_t> PrivateHandshake::takeOutput() {
  return std::exchange(output_, {});
}

// Drops pending output, the Noise state and both ciphers. A step that calls this must return
// without touching noise_, and anything it still wants to send has to be added afterwards.
void PrivateHandshake::refuse(PrivateRefusal kind, std::string why) {
  state_ = State::Refused;
  refusalKind_ = kind;
  refusal_ = std::move(why);
  output_.clear();
  noise_.reset();
  sending_ = NoiseCipher();
  receiving_ = NoiseCipher();
  sodium_memzero(oldHelloKey_.data(), oldHelloKey_.size());
}

std::size_t PrivateHandshake::feed(std::span<const std::uint8_t> bytes) {
  // The confirmation is a bare tag with no version byte, so its first byte may have any value. The
  // stage is told by expected_ alone, here and in the choice of step below, so the answerer's
  // three message lengths must stay different.
  const bool versioned = role_ == PrivateRole::Caller || expected_ != kPrivateConfirmBytes;
  if (versioned && inbound_.empty() && !bytes.empty() && bytesWanted() > 0) {
    // The version byte says at once whether, and how far, to read on.
    const std::uint8_t version = bytes[0];
    if (role_ == PrivateRole::Answerer && version == kOldPrivateLineVersion) {
      expected_ = kOldPrivateHelloBytes;  // read it whole: only a holder of the key hears why
    } else if (version != kPrivateLineVersion) {
      if (role_ == PrivateRole::Caller && version == kNoLineKeyAnswer)
        refuse(PrivateRefusal::NoLineKey,
               "the answering side does not speak the private line: it has no line key");
      else if (role_ == PrivateRole::Caller && version == kOldPrivateLineVersion)
        refuse(PrivateRefusal::OldVersion,
               "the answering side speaks the private line's version 1, this side version 2");
      else
        refuse(PrivateRefusal::NotPrivate,
               role_ == PrivateRole::Answerer ? "the caller does not speak the private line"
                                              : "the answering side does not speak the private line");
      return 1;
    }
  }
  // Takes no more than the current message and returns how much that was; the caller of feed keeps
  // the rest. bytesWanted is asked again because an old version byte has just changed expected_.
  const std::size_t take = std::min(bytes.size(), bytesWanted());
  inbound_.insert(inbound_.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(take));
  if (inbound_.size() < expected_) return take;
  if (role_ == PrivateRole::Caller)
    callerHeard();
  else if (expected_ == kOldPrivateHelloBytes)
    answererHeardOldHello();
  else if (expected_ == kPrivateHelloBytes)
    answererHeard();
  else
    answererConfirmed();
  return take;
}

void PrivateHandshake::answererHeardOldHello() {
  // The tag follows the 33 signed bytes. With a wrong key the refusal leaves no output, so that
  // caller hears nothing.
  if (crypto_auth_verify(inbound_.data() + kOldSignedBytes, inbound_.data(), kOldSignedBytes,
                         oldHelloKey_.data()) != 0) {
    refuse(PrivateRefusal::AnotherKey, "the caller does not hold this line key");
    return;
  }
  refuse(PrivateRefusal::OldVersion,
         "the caller holds the key but speaks the private line's version 1, this side version 2");
  // A version 1 caller takes a first byte other than its own version for
  // "does not speak the private line", and says so to its player.
  output_.push_back(kPrivateLineVersion);
}

void PrivateHandshake::answererHeard() {
  const auto payload = noise_->readMessage(std::span(inbound_).subspan(1));
  if (!payload) {
    refuse(PrivateRefusal::AnotherKey, "the caller does not hold this line key");
    return;
  }
  // The first message opens with the ephemeral public key, right after the version byte. It is
  // remembered only once the message has opened, so callers without the key cannot push real
  // entries out of recent_.
  RecentHellos::EphemeralKey ephemeral{};
  std::copy_n(inbound_.begin() + 1, ephemeral.size(), ephemeral.begin());
  if (recent_ != nullptr && !recent_->remember(ephemeral)) {
    refuse(PrivateRefusal::Replayed, "the caller's first message was answered before: a replay");
    return;
  }
  const auto answer = noise_->writeMessage({});
  if (!answer) {
    refuse(PrivateRefusal::Damaged, "the caller's ephemeral key is not usable");
    return;
  }
  // The hash and ciphers have to be taken before noise_ is let go. The state stays Going: the
  // answerer is not done until the confirmation opens.
  hash_ = noise_->handshakeHash();
  std::tie(sending_, receiving_) = noise_->split();
  noise_.reset();
  output_.push_back(kPrivateLineVersion);
  output_.insert(output_.end(), answer->begin(), answer->end());
  inbound_.clear();
  expected_ = kPrivateConfirmBytes;
}

void PrivateHandshake::answererConfirmed() {
  // The caller's first transport message, over the whole handshake.
  Bytes nothing;
  // The confirmation is an empty message sealed over the handshake hash. Someone repeating an old
  // hello lacks its ephemeral secret, so cannot make this tag. It uses up nonce 0, which leaves
  // nonce 1 for the caller's first record.
  if (!receiving_.decrypt(hash_, inbound_, nothing) || !nothing.empty()) {
    refuse(PrivateRefusal::AnotherKey,
           "the caller did not confirm the exchange (another key, or a replayed call)");
    return;
  }
  inbound_.clear();
  state_ = State::Done;
}

void PrivateHandshake::callerHeard() {
  const auto payload = noise_->readMessage(std::span(inbound_).subspan(1));
  if (!payload || !noise_->done()) {
    refuse(PrivateRefusal::AnotherKey, "the answering side does not hold this line key");
    return;
  }
  hash_ = noise_->handshakeHash();
  std::tie(sending_, receiving_) = noise_->split();
  noise_.reset();
  // Must reach the line before the caller's first record, or the answerer would take that record's
  // bytes for the confirmation and refuse. ProvingLine passes it on to PrivateCall as unsent
  // bytes.
  sending_.encrypt(hash_, {}, output_);  // the confirmation
  inbound_.clear();
  state_ = State::Done;
}

PrivateSession PrivateHandshake::takeSession() {
  // The ciphers are swapped for keyless ones below while the state stays Done, so the hasKey test
  // is what makes a second call throw.
  if (state_ != State::Done || !sending_.hasKey())
    throw std::logic_error("PrivateHandshake::takeSession before the handshake is done");
  return PrivateSession(std::exchange(sending_, NoiseCipher()),
                        std::exchange(receiving_, NoiseCipher()));
}

}  // namespace rookline::platform

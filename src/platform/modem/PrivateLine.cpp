#include "platform/modem/PrivateLine.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace rookline::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "Rookline";
constexpr std::uint64_t kHelloKeyId = 1;
constexpr std::uint64_t kBindingKeyId = 2;
constexpr std::uint8_t kCallerToAnswerer = 'C';
constexpr std::uint8_t kAnswererToCaller = 'A';

constexpr std::size_t kPublicKey = crypto_kx_PUBLICKEYBYTES;
constexpr std::size_t kTag = crypto_auth_BYTES;
constexpr std::size_t kHeader = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t kHelloLength = 1 + kPublicKey + kTag;                 // 65
static_assert(kHelloLength == kPrivateHelloBytes);
constexpr std::size_t kAnswerLength = 1 + kPublicKey + kTag + kHeader;      // 89
constexpr std::size_t kConfirmLength = kTag + kHeader;                      // 56
constexpr std::size_t kLengthField = 2;
constexpr std::size_t kAbytes = crypto_secretstream_xchacha20poly1305_ABYTES;
static_assert(PrivateSession::kRecordOverhead == kLengthField + kAbytes);

using Key32 = std::array<std::uint8_t, 32>;
using KxKey = std::array<std::uint8_t, crypto_kx_SESSIONKEYBYTES>;

// A direction's stream and confirmation keys, bound to the line key and
// this exchange's transcript.
struct DirectionKeys {
  Key32 stream{};
  Key32 confirm{};
  ~DirectionKeys() {
    sodium_memzero(stream.data(), stream.size());
    sodium_memzero(confirm.data(), confirm.size());
  }
};

void Bind(const Key32& binding, const std::uint8_t* kxKey, const Key32& transcript,
          std::uint8_t direction, DirectionKeys& out) {
  std::array<std::uint8_t, 64> derived{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, binding.data(), binding.size(), derived.size());
  crypto_generichash_update(&state, kxKey, crypto_kx_SESSIONKEYBYTES);
  crypto_generichash_update(&state, transcript.data(), transcript.size());
  crypto_generichash_update(&state, &direction, 1);
  crypto_generichash_final(&state, derived.data(), derived.size());
  std::copy_n(derived.begin(), 32, out.stream.begin());
  std::copy_n(derived.begin() + 32, 32, out.confirm.begin());
  sodium_memzero(derived.data(), derived.size());
  sodium_memzero(&state, sizeof state);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

struct PrivateSession::Streams {
  crypto_secretstream_xchacha20poly1305_state push{};
  crypto_secretstream_xchacha20poly1305_state pull{};
  ~Streams() {
    sodium_memzero(&push, sizeof push);
    sodium_memzero(&pull, sizeof pull);
  }
};

PrivateSession::PrivateSession(std::unique_ptr<Streams> streams) : streams_(std::move(streams)) {}
PrivateSession::PrivateSession(PrivateSession&&) noexcept = default;
PrivateSession& PrivateSession::operator=(PrivateSession&&) noexcept = default;
PrivateSession::~PrivateSession() = default;

void PrivateSession::seal(std::span<const std::uint8_t> plain, Bytes& out) {
  while (!plain.empty()) {
    const std::size_t n = std::min(plain.size(), kMaxRecord);
    const std::array<std::uint8_t, kLengthField> length = {std::uint8_t(n >> 8), std::uint8_t(n)};
    const std::size_t at = out.size();
    out.resize(at + kLengthField + n + kAbytes);
    std::copy(length.begin(), length.end(), out.begin() + std::ptrdiff_t(at));
    crypto_secretstream_xchacha20poly1305_push(&streams_->push, out.data() + at + kLengthField,
                                               nullptr, plain.data(), n, length.data(),
                                               length.size(),
                                               crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    plain = plain.subspan(n);
  }
}

std::size_t PrivateSession::bytesWanted() const {
  if (broken()) return 0;
  if (record_.size() < kLengthField) return kLengthField - record_.size();
  const std::size_t length = (std::size_t(record_[0]) << 8) | record_[1];
  return kLengthField + length + kAbytes - record_.size();
}

std::size_t PrivateSession::open(std::span<const std::uint8_t> line, Bytes& plain) {
  std::size_t used = 0;
  while (used < line.size() && !broken()) {
    const std::size_t take = std::min(bytesWanted(), line.size() - used);
    record_.insert(record_.end(), line.begin() + std::ptrdiff_t(used),
                   line.begin() + std::ptrdiff_t(used + take));
    used += take;
    if (record_.size() == kLengthField) {
      const std::size_t length = (std::size_t(record_[0]) << 8) | record_[1];
      if (length == 0 || length > kMaxRecord) {
        problem_ = "a record of " + std::to_string(length) + " bytes: the line is not private";
        break;
      }
    }
    if (record_.size() < kLengthField || bytesWanted() > 0) continue;
    const std::size_t at = plain.size();
    const std::size_t length = record_.size() - kLengthField - kAbytes;
    plain.resize(at + length);
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&streams_->pull, plain.data() + at, nullptr,
                                                   &tag, record_.data() + kLengthField,
                                                   record_.size() - kLengthField, record_.data(),
                                                   kLengthField) != 0 ||
        tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
      plain.resize(at);
      problem_ = "a record failed its check: changed, repeated, reordered or missing bytes";
      break;
    }
    record_.clear();
  }
  return used;
}

// ---------------------------------------------------------------------------
// The handshake

struct PrivateHandshake::Secrets {
  Key32 hello{};
  Key32 binding{};
  std::array<std::uint8_t, kPublicKey> publicKey{};
  std::array<std::uint8_t, crypto_kx_SECRETKEYBYTES> secretKey{};
  Bytes hello1;  // message 1 as sent or heard
  Key32 transcript{};
  std::array<std::uint8_t, kTag> answererConfirm{};
  Key32 callerConfirmKey{};  // the answerer's, until message 3
  Key32 callerStreamKey{};
  std::unique_ptr<PrivateSession::Streams> streams = std::make_unique<PrivateSession::Streams>();

  // With the kx keys: the transcript of message 1 and the answerer's
  // public key, and each direction's keys bound to the line key and to it.
  // The kx keys and the secret key are wiped afterwards.
  void agree(const std::uint8_t* answererPublicKey, KxKey& rx, KxKey& tx, std::uint8_t sending,
             DirectionKeys& sendingKeys, DirectionKeys& receivingKeys) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, transcript.size());
    crypto_generichash_update(&state, hello1.data(), hello1.size());
    crypto_generichash_update(&state, &kPrivateLineVersion, 1);
    crypto_generichash_update(&state, answererPublicKey, kPublicKey);
    crypto_generichash_final(&state, transcript.data(), transcript.size());
    const std::uint8_t receiving = sending == kCallerToAnswerer ? kAnswererToCaller : kCallerToAnswerer;
    Bind(binding, tx.data(), transcript, sending, sendingKeys);
    Bind(binding, rx.data(), transcript, receiving, receivingKeys);
    sodium_memzero(rx.data(), rx.size());
    sodium_memzero(tx.data(), tx.size());
    sodium_memzero(secretKey.data(), secretKey.size());
  }

  ~Secrets() {
    sodium_memzero(hello.data(), hello.size());
    sodium_memzero(binding.data(), binding.size());
    sodium_memzero(secretKey.data(), secretKey.size());
    sodium_memzero(callerConfirmKey.data(), callerConfirmKey.size());
    sodium_memzero(callerStreamKey.data(), callerStreamKey.size());
  }
};

PrivateHandshake::PrivateHandshake(PrivateRole role, const LineKey& key)
    : role_(role), secrets_(std::make_unique<Secrets>()) {
  if (!SodiumReady()) throw std::runtime_error("libsodium cannot start: no random source");
  Secrets& s = *secrets_;
  crypto_kdf_derive_from_key(s.hello.data(), s.hello.size(), kHelloKeyId, kKdfContext,
                             key.bytes().data());
  crypto_kdf_derive_from_key(s.binding.data(), s.binding.size(), kBindingKeyId, kKdfContext,
                             key.bytes().data());
  crypto_kx_keypair(s.publicKey.data(), s.secretKey.data());
  if (role_ == PrivateRole::Caller) {
    s.hello1.push_back(kPrivateLineVersion);
    s.hello1.insert(s.hello1.end(), s.publicKey.begin(), s.publicKey.end());
    std::array<std::uint8_t, kTag> tag{};
    crypto_auth(tag.data(), s.hello1.data(), s.hello1.size(), s.hello.data());
    s.hello1.insert(s.hello1.end(), tag.begin(), tag.end());
    output_ = s.hello1;
    expected_ = kAnswerLength;
  } else {
    expected_ = kHelloLength;
  }
}

PrivateHandshake::~PrivateHandshake() = default;

std::size_t PrivateHandshake::bytesWanted() const {
  return state_ == State::Going ? expected_ - inbound_.size() : 0;
}

std::vector<std::uint8_t> PrivateHandshake::takeOutput() {
  return std::exchange(output_, {});
}

bool MayBePrivateHello(std::span<const std::uint8_t> firstBytes) {
  return !firstBytes.empty() && firstBytes.size() <= kHelloLength &&
         firstBytes[0] == kPrivateLineVersion;
}

void PrivateHandshake::refuse(PrivateRefusal kind, std::string why) {
  state_ = State::Refused;
  refusalKind_ = kind;
  refusal_ = std::move(why);
  output_.clear();
  secrets_.reset();
}

std::size_t PrivateHandshake::feed(std::span<const std::uint8_t> bytes) {
  const std::size_t take = std::min(bytes.size(), bytesWanted());
  inbound_.insert(inbound_.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(take));
  // A first byte that is not our version: say so at once, not after a
  // whole message's worth.
  if (expected_ != kConfirmLength && !inbound_.empty() &&
      inbound_[0] != kPrivateLineVersion) {
    if (role_ == PrivateRole::Caller && inbound_[0] == kNoLineKeyAnswer)
      refuse(PrivateRefusal::NoLineKey,
             "the answering side does not speak the private line: it has no line key");
    else
      refuse(PrivateRefusal::NotPrivate, role_ == PrivateRole::Answerer
                                             ? "the caller does not speak the private line"
                                             : "the answering side does not speak the private line");
    return take;
  }
  if (inbound_.size() < expected_) return take;
  if (role_ == PrivateRole::Caller)
    callerHeard();
  else if (expected_ == kHelloLength)
    answererHeard();
  else
    answererConfirmed();
  return take;
}

void PrivateHandshake::answererHeard() {
  Secrets& s = *secrets_;
  const std::size_t signedPart = 1 + kPublicKey;
  if (crypto_auth_verify(inbound_.data() + signedPart, inbound_.data(), signedPart,
                         s.hello.data()) != 0) {
    refuse(PrivateRefusal::AnotherKey, "the caller does not hold this line key");
    return;
  }
  s.hello1 = std::exchange(inbound_, {});
  const std::uint8_t* callerKey = s.hello1.data() + 1;
  KxKey rx{}, tx{};
  if (crypto_kx_server_session_keys(rx.data(), tx.data(), s.publicKey.data(), s.secretKey.data(),
                                    callerKey) != 0) {
    refuse(PrivateRefusal::Damaged, "the caller's exchange key is not usable");
    return;
  }
  DirectionKeys toCaller, fromCaller;
  s.agree(s.publicKey.data(), rx, tx, kAnswererToCaller, toCaller, fromCaller);

  crypto_auth(s.answererConfirm.data(), s.transcript.data(), s.transcript.size(),
              toCaller.confirm.data());
  std::array<std::uint8_t, kHeader> header{};
  crypto_secretstream_xchacha20poly1305_init_push(&s.streams->push, header.data(),
                                                  toCaller.stream.data());
  // The caller's stream starts when its header comes with message 3.
  s.callerConfirmKey = fromCaller.confirm;
  s.callerStreamKey = fromCaller.stream;
  output_.push_back(kPrivateLineVersion);
  output_.insert(output_.end(), s.publicKey.begin(), s.publicKey.end());
  output_.insert(output_.end(), s.answererConfirm.begin(), s.answererConfirm.end());
  output_.insert(output_.end(), header.begin(), header.end());
  expected_ = kConfirmLength;
}

void PrivateHandshake::answererConfirmed() {
  Secrets& s = *secrets_;
  Bytes confirmed(s.transcript.begin(), s.transcript.end());
  confirmed.insert(confirmed.end(), s.answererConfirm.begin(), s.answererConfirm.end());
  if (crypto_auth_verify(inbound_.data(), confirmed.data(), confirmed.size(),
                         s.callerConfirmKey.data()) != 0) {
    refuse(PrivateRefusal::AnotherKey,
           "the caller did not confirm the exchange (another key, or a replayed call)");
    return;
  }
  if (crypto_secretstream_xchacha20poly1305_init_pull(&s.streams->pull, inbound_.data() + kTag,
                                                      s.callerStreamKey.data()) != 0) {
    refuse(PrivateRefusal::Damaged, "the caller's stream header is not usable");
    return;
  }
  inbound_.clear();
  state_ = State::Done;
}

void PrivateHandshake::callerHeard() {
  Secrets& s = *secrets_;
  const std::uint8_t* answererKey = inbound_.data() + 1;
  const std::uint8_t* confirm = answererKey + kPublicKey;
  const std::uint8_t* header = confirm + kTag;
  KxKey rx{}, tx{};
  if (crypto_kx_client_session_keys(rx.data(), tx.data(), s.publicKey.data(), s.secretKey.data(),
                                    answererKey) != 0) {
    refuse(PrivateRefusal::Damaged, "the answering side's exchange key is not usable");
    return;
  }
  DirectionKeys toAnswerer, fromAnswerer;
  s.agree(answererKey, rx, tx, kCallerToAnswerer, toAnswerer, fromAnswerer);

  if (crypto_auth_verify(confirm, s.transcript.data(), s.transcript.size(),
                         fromAnswerer.confirm.data()) != 0) {
    refuse(PrivateRefusal::AnotherKey, "the answering side does not hold this line key");
    return;
  }
  if (crypto_secretstream_xchacha20poly1305_init_pull(&s.streams->pull, header,
                                                      fromAnswerer.stream.data()) != 0) {
    refuse(PrivateRefusal::Damaged, "the answering side's stream header is not usable");
    return;
  }
  Bytes confirmed(s.transcript.begin(), s.transcript.end());
  confirmed.insert(confirmed.end(), confirm, confirm + kTag);
  std::array<std::uint8_t, kTag> tag{};
  crypto_auth(tag.data(), confirmed.data(), confirmed.size(), toAnswerer.confirm.data());
  std::array<std::uint8_t, kHeader> ownHeader{};
  crypto_secretstream_xchacha20poly1305_init_push(&s.streams->push, ownHeader.data(),
                                                  toAnswerer.stream.data());
  output_.insert(output_.end(), tag.begin(), tag.end());
  output_.insert(output_.end(), ownHeader.begin(), ownHeader.end());
  inbound_.clear();
  state_ = State::Done;
}

PrivateSession PrivateHandshake::takeSession() {
  if (state_ != State::Done || !secrets_ || !secrets_->streams)
    throw std::logic_error("PrivateHandshake::takeSession before the handshake is done");
  return PrivateSession(std::move(secrets_->streams));
}

}  // namespace rookline::platform

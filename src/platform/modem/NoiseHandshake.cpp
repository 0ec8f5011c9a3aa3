/*
 * Runs a two-message Noise handshake between two sides that share a key, and gives each a pair of
 * ciphers for the call. Message one carries the tokens psk and e, message two e and ee, each
 * followed by a sealed payload. State holds the running chaining key and hash; writeMessage() and
 * readMessage() feed it the same values in the same order, so both sides arrive at the same keys.
 * When both messages are through, split() derives the ciphers. Hmac() and Hkdf() build Noise's key
 * derivation on libsodium's BLAKE2b.
 */
#include "platform/modem/NoiseHandshake.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace rookline::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Hash = NoiseHandshake::Hash;
using Key = NoiseHandshake::Key;

constexpr std::size_t kBlockBytes = 128;  // BLAKE2b's block, HMAC's pad
constexpr std::size_t kDhBytes = crypto_scalarmult_BYTES;
static_assert(crypto_generichash_BYTES_MAX == NoiseHandshake::kHashBytes);
static_assert(crypto_aead_chacha20poly1305_ietf_KEYBYTES == NoiseCipher::kKeyBytes);
static_assert(crypto_aead_chacha20poly1305_ietf_ABYTES == NoiseCipher::kTagBytes);

// Hashes the parts as one run of bytes. `out` may also be one of the parts, since it is written
// only after all of them are read; mixHash() depends on this.
void Blake2b(std::initializer_list<std::span<const std::uint8_t>> parts, Hash& out) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, out.size());
  for (const auto part : parts) crypto_generichash_update(&state, part.data(), part.size());
  crypto_generichash_final(&state, out.data(), out.size());
  sodium_memzero(&state, sizeof state);
}

// HMAC-HASH(key, data) as RFC 2104 defines it, with BLAKE2b-512 (the
// framework's HMAC, not BLAKE2b's own keyed mode).
void Hmac(std::span<const std::uint8_t> key, std::initializer_list<std::span<const std::uint8_t>> data,
          Hash& out) {
  std::array<std::uint8_t, kBlockBytes> pad{};
  std::copy(key.begin(), key.end(), pad.begin());  // keys here are at most 64 bytes
  for (auto& byte : pad) byte ^= 0x36;
  crypto_generichash_state state;
  Hash inner{};
  crypto_generichash_init(&state, nullptr, 0, inner.size());
  crypto_generichash_update(&state, pad.data(), pad.size());
  for (const auto part : data) crypto_generichash_update(&state, part.data(), part.size());
  crypto_generichash_final(&state, inner.data(), inner.size());
  // One XOR turns the inner pad into the outer one: it takes 0x36 off and puts 0x5c on, so no
  // second copy of the key is needed.
  for (auto& byte : pad) byte ^= 0x36 ^ 0x5c;
  Blake2b({pad, inner}, out);
  sodium_memzero(pad.data(), pad.size());
  sodium_memzero(inner.data(), inner.size());
  sodium_memzero(&state, sizeof state);
}

// HKDF(chaining key, input key material) with two or three outputs.
void Hkdf(const Hash& chainingKey, std::span<const std::uint8_t> input, Hash& out1, Hash& out2,
          Hash* out3 = nullptr) {
  // Everything after this line works from tempKey, so out1 may be the chaining key itself, as it
  // is in mixKey() and mixKeyAndHash(). The outputs must differ from one another, because each is
  // input to the next.
  Hash tempKey{};
  Hmac(chainingKey, {input}, tempKey);
  const std::uint8_t one = 1, two = 2, three = 3;
  Hmac(tempKey, {std::span(&one, 1)}, out1);
  Hmac(tempKey, {out1, std::span(&two, 1)}, out2);
  if (out3 != nullptr) Hmac(tempKey, {out2, std::span(&three, 1)}, *out3);
  sodium_memzero(tempKey.data(), tempKey.size());
}

// The hash has 64 bytes and a cipher key 32: the first half is used, as Noise asks for with a
// 64-byte hash.
Key Truncated(const Hash& hash) {
  Key key{};
  std::copy_n(hash.begin(), key.size(), key.begin());
  return key;
}

}  // namespace

// ---------------------------------------------------------------------------
// The cipher

NoiseCipher::NoiseCipher(const std::array<std::uint8_t, kKeyBytes>& key)
    : key_(key), hasKey_(true) {}

// The counter moves along with the key, so the new object goes on where the old one stopped and no
// nonce is used twice. The old object is left without a key, and in that state encrypt() passes
// text through unsealed: do not use it again.
NoiseCipher::NoiseCipher(NoiseCipher&& other) noexcept
    : key_(other.key_), nonce_(other.nonce_), hasKey_(other.hasKey_) {
  sodium_memzero(other.key_.data(), other.key_.size());
  other.hasKey_ = false;
}

NoiseCipher& NoiseCipher::operator=(NoiseCipher&& other) noexcept {
  // Without this test, assigning a cipher to itself would wipe its own key.
  if (this != &other) {
    key_ = other.key_;
    nonce_ = other.nonce_;
    hasKey_ = other.hasKey_;
    sodium_memzero(other.key_.data(), other.key_.size());
    other.hasKey_ = false;
  }
  return *this;
}

NoiseCipher::~NoiseCipher() {
  sodium_memzero(key_.data(), key_.size());
}

namespace {
// Noise's ChaChaPoly nonce: 32 bits of zeros, then the counter
// little-endian.
std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> NonceBytes(std::uint64_t n) {
  std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> nonce{};
  // The counter fills bytes 4 to 11, lowest first: 1 sets byte 4 to 1, and 256 sets byte 5 to 1.
  for (int i = 0; i < 8; ++i) nonce[std::size_t(4 + i)] = std::uint8_t(n >> (8 * i));
  return nonce;
}
constexpr std::uint64_t kNonceLimit = ~std::uint64_t(0);  // 2^64-1 is reserved
}  // namespace

bool NoiseCipher::encrypt(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> plain,
                          Bytes& out) {
  // Noise's rule for a cipher without a key: the text passes as it is, and no nonce is spent.
  if (!hasKey_) {
    out.insert(out.end(), plain.begin(), plain.end());
    return true;
  }
  if (nonce_ == kNonceLimit) return false;
  const std::size_t at = out.size();
  // Growing `out` may move its memory, so `plain` and `ad` must not point into it.
  out.resize(at + plain.size() + kTagBytes);
  unsigned long long written = 0;
  const auto nonce = NonceBytes(nonce_);
  crypto_aead_chacha20poly1305_ietf_encrypt(out.data() + at, &written, plain.data(), plain.size(),
                                            ad.data(), ad.size(), nullptr, nonce.data(),
                                            key_.data());
  out.resize(at + std::size_t(written));
  ++nonce_;
  return true;
}

bool NoiseCipher::decrypt(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> sealed,
                          Bytes& out) {
  if (!hasKey_) {
    out.insert(out.end(), sealed.begin(), sealed.end());
    return true;
  }
  // A sealed text of just the tag is valid and opens to an empty one; anything shorter cannot hold
  // a tag.
  if (nonce_ == kNonceLimit || sealed.size() < kTagBytes) return false;
  const std::size_t at = out.size();
  out.resize(at + sealed.size() - kTagBytes);
  unsigned long long written = 0;
  const auto nonce = NonceBytes(nonce_);
  if (crypto_aead_chacha20poly1305_ietf_decrypt(out.data() + at, &written, nullptr, sealed.data(),
                                                sealed.size(), ad.data(), ad.size(),
                                                nonce.data(), key_.data()) != 0) {
    // A failed check leaves `out` as it was and the counter where it was, so the message counts as
    // not received.
    out.resize(at);
    return false;
  }
  out.resize(at + std::size_t(written));
  ++nonce_;
  return true;
}

// ---------------------------------------------------------------------------
// The handshake

struct NoiseHandshake::State {
  // The chaining key collects the secrets and yields the cipher keys. The hash collects what was
  // sent and is the associated data of each payload, so a change to an earlier part makes the next
  // tag fail.
  Hash chainingKey{};
  Hash hash{};
  NoiseCipher cipher;
  Key psk{};
  Key ephemeralSecret{};
  Key ephemeralPublic{};
  Key remoteEphemeral{};

  ~State() {
    // The cipher wipes its own key. The hash is no secret here: handshakeHash() gives it out.
    sodium_memzero(chainingKey.data(), chainingKey.size());
    sodium_memzero(psk.data(), psk.size());
    sodium_memzero(ephemeralSecret.data(), ephemeralSecret.size());
  }

  void mixHash(std::span<const std::uint8_t> data) { Blake2b({hash, data}, hash); }
  void mixKey(std::span<const std::uint8_t> input) {
    Hash key{};
    // The old chaining key goes in and the new one comes out in its place, so each cipher key
    // depends on all that was mixed in before.
    Hkdf(chainingKey, input, chainingKey, key);
    cipher = NoiseCipher(Truncated(key));
    sodium_memzero(key.data(), key.size());
  }
  void mixKeyAndHash(std::span<const std::uint8_t> input) {
    Hash toHash{}, key{};
    // Three outputs: the next chaining key, a value for the hash, and the cipher key. The middle
    // one ties the hash to the pre-shared key as well.
    Hkdf(chainingKey, input, chainingKey, toHash, &key);
    mixHash(toHash);
    cipher = NoiseCipher(Truncated(key));
    sodium_memzero(key.data(), key.size());
  }
  bool encryptAndHash(std::span<const std::uint8_t> plain, Bytes& out) {
    const std::size_t at = out.size();
    if (!cipher.encrypt(hash, plain, out)) return false;
    // Only what was just appended is hashed. In writeMessage() the message already begins with the
    // ephemeral key, which mixEphemeral() has hashed.
    mixHash(std::span(out).subspan(at));
    return true;
  }
  bool decryptAndHash(std::span<const std::uint8_t> sealed, Bytes& out) {
    if (!cipher.decrypt(hash, sealed, out)) return false;
    // The sealed bytes go in, not the opened ones, to match what the writer hashed. It must come
    // after decrypt(), which needs the hash as it stood before this payload.
    mixHash(sealed);
    return true;
  }
  // The "e" token, written or read: the key goes into the hash and, with a
  // pre-shared key in the pattern, into the chaining key too.
  void mixEphemeral(const Key& publicKey) {
    mixHash(publicKey);
    mixKey(publicKey);
  }
  bool ee() {
    std::array<std::uint8_t, kDhBytes> shared{};
    const bool good =
        crypto_scalarmult(shared.data(), ephemeralSecret.data(), remoteEphemeral.data()) == 0;
    if (good) mixKey(shared);
    sodium_memzero(shared.data(), shared.size());
    return good;
  }
};

NoiseHandshake::NoiseHandshake(bool initiator, std::span<const std::uint8_t> prologue,
                               const Key& psk, std::optional<Key> ephemeralSecret)
    : state_(std::make_unique<State>()), initiator_(initiator) {
  // Must come before the random bytes are drawn below.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start: no random source");
  State& s = *state_;
  // The name is shorter than HASHLEN: it is padded with zeros.
  static_assert(kNoiseProtocolName.size() <= kHashBytes);
  std::copy(kNoiseProtocolName.begin(), kNoiseProtocolName.end(), s.hash.begin());
  s.chainingKey = s.hash;
  // The prologue is not sent. If the two sides pass different ones, their hashes differ and the
  // first payload fails its tag.
  s.mixHash(prologue);
  s.psk = psk;
  if (ephemeralSecret)
    s.ephemeralSecret = *ephemeralSecret;
  else
    randombytes_buf(s.ephemeralSecret.data(), s.ephemeralSecret.size());
  crypto_scalarmult_base(s.ephemeralPublic.data(), s.ephemeralSecret.data());
}

NoiseHandshake::~NoiseHandshake() = default;

std::optional<Bytes> NoiseHandshake::writeMessage(std::span<const std::uint8_t> payload) {
  // Step 0 is the initiator's message and step 1 the responder's. A call out of turn gets nullopt
  // but does no harm to the handshake, whereas readMessage() out of turn ends it.
  const bool ourTurn = !failed_ && ((initiator_ && step_ == 0) || (!initiator_ && step_ == 1));
  if (!ourTurn) return std::nullopt;
  State& s = *state_;
  Bytes message;
  // The pre-shared key goes in before anything is sealed, so a reader with another key already
  // fails at the first message.
  if (step_ == 0) s.mixKeyAndHash(s.psk);  // psk
  message.insert(message.end(), s.ephemeralPublic.begin(), s.ephemeralPublic.end());  // e
  s.mixEphemeral(s.ephemeralPublic);
  if (step_ == 1 && !s.ee()) {  // ee
    failed_ = true;
    return std::nullopt;
  }
  // mixEphemeral() has set a key by now, so even an empty payload is sealed and adds its tag.
  if (!s.encryptAndHash(payload, message)) {
    failed_ = true;
    return std::nullopt;
  }
  ++step_;
  return message;
}

std::optional<Bytes> NoiseHandshake::readMessage(std::span<const std::uint8_t> message) {
  const bool theirTurn = !failed_ && ((!initiator_ && step_ == 0) || (initiator_ && step_ == 1));
  // 32 bytes of ephemeral key and a 16-byte tag make 48, the length of a message with an empty
  // payload.
  if (!theirTurn || message.size() < kDhBytes + NoiseCipher::kTagBytes) {
    failed_ = true;
    return std::nullopt;
  }
  State& s = *state_;
  if (step_ == 0) s.mixKeyAndHash(s.psk);  // psk
  std::copy_n(message.begin(), kDhBytes, s.remoteEphemeral.begin());  // e
  s.mixEphemeral(s.remoteEphemeral);
  Bytes payload;
  // ee() has to run before the payload is opened, since it sets the key that the writer sealed it
  // with. Any failure is final: later calls get nullopt.
  if ((step_ == 1 && !s.ee()) || !s.decryptAndHash(message.subspan(kDhBytes), payload)) {
    failed_ = true;
    return std::nullopt;
  }
  ++step_;
  return payload;
}

const NoiseHandshake::Hash& NoiseHandshake::handshakeHash() const {
  // A reference into the state: it lasts as long as this object and changes with each message, so
  // take it once the handshake is done.
  return state_->hash;
}

std::pair<NoiseCipher, NoiseCipher> NoiseHandshake::split() {
  if (!done()) throw std::logic_error("NoiseHandshake::split before the handshake is done");
  Hash first{}, second{};
  // The chaining key stays as it is, so a second call would derive the same two keys again: call
  // this once.
  Hkdf(state_->chainingKey, {}, first, second);
  NoiseCipher toResponder(Truncated(first)), toInitiator(Truncated(second));
  sodium_memzero(first.data(), first.size());
  sodium_memzero(second.data(), second.size());
  // Each side gets its sending cipher first and its receiving cipher second, so the initiator's
  // first is the responder's second.
  if (initiator_) return {std::move(toResponder), std::move(toInitiator)};
  return {std::move(toInitiator), std::move(toResponder)};
}

}  // namespace rookline::platform

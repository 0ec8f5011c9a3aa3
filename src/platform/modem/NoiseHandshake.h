#pragma once
// The Noise Protocol Framework's handshake Noise_NNpsk0_25519_ChaChaPoly_BLAKE2b
// (revision 34), built from libsodium's primitives exactly as the framework
// defines it: X25519 (crypto_scalarmult) for DH, ChaCha20-Poly1305 IETF
// with Noise's nonce (four zero bytes, then the 64-bit counter
// little-endian) for the cipher, BLAKE2b-512 for HASH, and HMAC and HKDF
// over it as the framework writes them out. NNpsk0 is
//
//   -> psk, e
//   <- e, ee
//
// two messages: the caller's first message is sealed under the pre-shared
// key, so only a holder of the key can write one the answering side reads;
// the answer is sealed under the fresh ephemeral exchange as well, so only
// a holder of the key who took part in this exchange reads it. Every byte
// of both messages and the prologue goes into the handshake hash.
//
// Nothing here touches a socket. The ephemeral secret can be given, so the
// published test vectors for this protocol name can be checked.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace rookline::platform {

inline constexpr std::string_view kNoiseProtocolName = "Noise_NNpsk0_25519_ChaChaPoly_BLAKE2b";

// One direction's cipher: a key and a counting nonce. A message that
// fails to open leaves the state as it was.
class NoiseCipher {
 public:
  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kTagBytes = 16;

  NoiseCipher() = default;
  explicit NoiseCipher(const std::array<std::uint8_t, kKeyBytes>& key);
  NoiseCipher(const NoiseCipher&) = delete;
  NoiseCipher& operator=(const NoiseCipher&) = delete;
  NoiseCipher(NoiseCipher&& other) noexcept;
  NoiseCipher& operator=(NoiseCipher&& other) noexcept;
  ~NoiseCipher();

  bool hasKey() const { return hasKey_; }
  std::uint64_t nonce() const { return nonce_; }

  // Plain text in, cipher text and its tag appended to `out` (the plain
  // text itself while there is no key). False when the nonce is used up.
  bool encrypt(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> plain,
               std::vector<std::uint8_t>& out);
  // False, and nothing appended, when the tag does not match.
  bool decrypt(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> sealed,
               std::vector<std::uint8_t>& out);

 private:
  std::array<std::uint8_t, kKeyBytes> key_{};
  std::uint64_t nonce_ = 0;
  bool hasKey_ = false;
};

class NoiseHandshake {
 public:
  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kHashBytes = 64;
  using Key = std::array<std::uint8_t, kKeyBytes>;
  using Hash = std::array<std::uint8_t, kHashBytes>;

  // Without `ephemeralSecret` a fresh one comes from the system's random
  // source. Throws when libsodium cannot start.
  NoiseHandshake(bool initiator, std::span<const std::uint8_t> prologue, const Key& psk,
                 std::optional<Key> ephemeralSecret = std::nullopt);
  ~NoiseHandshake();
  NoiseHandshake(const NoiseHandshake&) = delete;
  NoiseHandshake& operator=(const NoiseHandshake&) = delete;

  // The next message of this side, carrying `payload`: message 1 for the
  // initiator, message 2 for the responder once it read message 1.
  // Nullopt when it is not this side's turn.
  std::optional<std::vector<std::uint8_t>> writeMessage(std::span<const std::uint8_t> payload);
  // The other side's message: its payload, or nullopt when the message
  // does not open (another key, a changed byte, the wrong length) or it is
  // not the other side's turn. A failed handshake takes nothing more.
  std::optional<std::vector<std::uint8_t>> readMessage(std::span<const std::uint8_t> message);

  bool done() const { return step_ == 2; }
  bool failed() const { return failed_; }
  // The hash of everything the handshake carried (valid once done).
  const Hash& handshakeHash() const;
  // Once done: this side's sending and receiving ciphers.
  std::pair<NoiseCipher, NoiseCipher> split();

  // Bytes of message 1 and 2 with empty payloads.
  static constexpr std::size_t kFirstMessageBytes = 32 + 16;
  static constexpr std::size_t kSecondMessageBytes = 32 + 16;

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool initiator_;
  int step_ = 0;  // messages done
  bool failed_ = false;
};

}  // namespace rookline::platform

// The Noise handshake against the published test vectors for its exact
// protocol name, and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/modem/NoiseHandshake.h"

namespace rookline::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns each pair of hex digits into one byte, so "4a6f" gives 0x4A and 0x6F. Testing i + 1 <
// size() leaves out an odd last digit and gives an empty result for empty text, where size() - 1
// would wrap around.
Bytes FromHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// The text must hold no more bytes than a Key, since the copy runs to the end of the text and not
// of the key. A shorter text leaves the remaining bytes zero.
NoiseHandshake::Key KeyFromHex(std::string_view hex) {
  const Bytes bytes = FromHex(hex);
  NoiseHandshake::Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// From cacophony's test vectors (github.com/haskell-cryptography/cacophony,
// vectors/cacophony.txt, at commit 8ee9d41 "Bump version to 0.11.0"), the
// entry "Noise_NNpsk0_25519_ChaChaPoly_BLAKE2b", copied as it stands.
constexpr std::string_view kPrologue = "4a6f686e2047616c74";
constexpr std::string_view kPsk = "54686973206973206d7920417573747269616e20706572737065637469766521";
constexpr std::string_view kInitiatorEphemeral =
    "893e28b9dc6ca8d611ab664754b8ceb7bac5117349a4439a6b0569da977c464a";
constexpr std::string_view kResponderEphemeral =
    "bbdb4cdbd309f1a1f2e1456967fe288cadd6f712d65dc7b7793d5e63da6b375b";
constexpr std::string_view kHandshakeHash =
    "ed5e9692d0ab507b6c2beec3f584fd5b127817a9d20b26cd50aa72c507260fa31aa7d88dd3723316338af37ce0b4cf"
    "b2923aeb848bbf2b934911306f01ffc963";
// Both fields are hex text. The first two entries are the handshake's own messages, whose
// ciphertext starts with a 32-byte public key: 32 + 16 of payload + 16 of tag make the 64 bytes of
// the first. The later ones carry only payload and tag, so 11 bytes become 27.
struct VectorMessage {
  std::string_view payload;
  std::string_view ciphertext;
};
constexpr VectorMessage kMessages[] = {
    {"4c756477696720766f6e204d69736573",
     "ca35def5ae56cec33dc2036731ab14896bc4c75dbb07a61f879f8e3afa4c7944ed63df2f5a12aee1185ee9c50305f"
     "2ecf12421dcb53c047a63b784cf7c54a105"},
    {"4d757272617920526f746862617264",
     "95ebc60d2b1fa672c1f46a8aa265ef51bfe38e7ccb39ec5be34069f1448088430e0fe7d5c0c9b92f7478716c8852f"
     "1b4f389edb75e3ebe546fafafd5b6f0f7"},
    {"462e20412e20486179656b", "0fe04b26dcfbb69f8a6a94c61f1a26ef88769218d32f5d17c068a6"},
    {"4361726c204d656e676572", "2239e0c540c01f09eb1f4cc5258fd5acfefff18a5a3773f21b7bfe"},
    {"4a65616e2d426170746973746520536179",
     "f216cb03d30fb8af1e561fe02a07552d09b416e27a75e62c77d193718b0bdaae9f"},
    {"457567656e2042f6686d20766f6e2042617765726b",
     "6e8baf98b944184dd7dc5ef14d8108cbeca626de118a5460f3308e294d61e17238bce29bd9"},
};

// The output can be compared byte for byte because both ephemeral keys are given. Each message
// written goes on to the other side, which keeps the two states in step up to the split.
TEST(NoiseHandshake, MatchesThePublishedTestVectors) {
  const Bytes prologue = FromHex(kPrologue);
  NoiseHandshake initiator(true, prologue, KeyFromHex(kPsk), KeyFromHex(kInitiatorEphemeral));
  NoiseHandshake responder(false, prologue, KeyFromHex(kPsk), KeyFromHex(kResponderEphemeral));

  const auto first = initiator.writeMessage(FromHex(kMessages[0].payload));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, FromHex(kMessages[0].ciphertext));
  const auto firstRead = responder.readMessage(*first);
  ASSERT_TRUE(firstRead);
  EXPECT_EQ(*firstRead, FromHex(kMessages[0].payload));

  const auto second = responder.writeMessage(FromHex(kMessages[1].payload));
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, FromHex(kMessages[1].ciphertext));
  const auto secondRead = initiator.readMessage(*second);
  ASSERT_TRUE(secondRead);
  EXPECT_EQ(*secondRead, FromHex(kMessages[1].payload));

  ASSERT_TRUE(initiator.done() && responder.done());
  const Bytes hash = FromHex(kHandshakeHash);
  // This compares as many bytes as the expected hash has, so handshakeHash() must hold at least
  // that many.
  EXPECT_TRUE(std::equal(hash.begin(), hash.end(), initiator.handshakeHash().begin()));
  EXPECT_TRUE(std::equal(hash.begin(), hash.end(), responder.handshakeHash().begin()));

  // Transport messages alternate, the initiator first.
  auto [initiatorSends, initiatorReceives] = initiator.split();
  // Each side names its own sending cipher first, so what one side's first cipher seals, the other
  // side's second cipher opens.
  auto [responderSends, responderReceives] = responder.split();
  // Messages 2 and 4 use one pair of ciphers, 3 and 5 the other. The ciphers live outside the loop
  // because a Noise cipher counts its nonce up with each message, so skipping or reordering
  // entries would break the match.
  for (std::size_t i = 2; i < std::size(kMessages); ++i) {
    const bool fromInitiator = i % 2 == 0;
    NoiseCipher& sender = fromInitiator ? initiatorSends : responderSends;
    NoiseCipher& receiver = fromInitiator ? responderReceives : initiatorReceives;
    Bytes sealed, opened;
    ASSERT_TRUE(sender.encrypt({}, FromHex(kMessages[i].payload), sealed));
    EXPECT_EQ(sealed, FromHex(kMessages[i].ciphertext)) << "message " << i;
    ASSERT_TRUE(receiver.decrypt({}, sealed, opened)) << "message " << i;
    EXPECT_EQ(opened, FromHex(kMessages[i].payload)) << "message " << i;
  }
}

TEST(NoiseHandshake, AnotherKeyOrAChangedByteIsRefused) {
  NoiseHandshake::Key key{}, other{};
  key[0] = 1;
  other[0] = 2;
  const Bytes prologue = {'R', 'L'};
  {  // another pre-shared key: the first message does not open
    NoiseHandshake initiator(true, prologue, other);
    NoiseHandshake responder(false, prologue, key);
    const auto first = initiator.writeMessage({});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), NoiseHandshake::kFirstMessageBytes);
    EXPECT_FALSE(responder.readMessage(*first));
    EXPECT_TRUE(responder.failed());
    EXPECT_FALSE(responder.writeMessage({}));  // and it says nothing
  }
  {  // another prologue: the same
    NoiseHandshake initiator(true, Bytes{'X'}, key);
    NoiseHandshake responder(false, prologue, key);
    // The prologue is not sent. Each side mixes its own into the handshake hash, so a difference
    // shows when the first message's tag is checked.
    EXPECT_FALSE(responder.readMessage(*initiator.writeMessage({})));
  }
  // With no payload the second message is a 32-byte public key and a 16-byte tag, so steps of 7
  // change bytes 0 to 28 in the key and 35 and 42 in the tag. Each offset needs a new pair, as a
  // handshake takes each message once.
  for (std::size_t at = 0; at < NoiseHandshake::kSecondMessageBytes; at += 7) {
    NoiseHandshake initiator(true, prologue, key);
    NoiseHandshake responder(false, prologue, key);
    ASSERT_TRUE(responder.readMessage(*initiator.writeMessage({})));
    Bytes second = *responder.writeMessage({});
    second[at] ^= 0x01;
    EXPECT_FALSE(initiator.readMessage(second)) << at;
  }
  {  // a message out of turn
    // The initiator has to write before it reads. The message has the length of a real second one,
    // so its size is not what is refused.
    NoiseHandshake initiator(true, prologue, key);
    EXPECT_FALSE(initiator.readMessage(Bytes(NoiseHandshake::kSecondMessageBytes, 0)));
  }
}

}  // namespace
}  // namespace rookline::platform

#pragma once
// Games published in PGN, kept in tests/data/pgn as their sources print
// them: each with the features it is there for.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace rookline::testing {

struct PgnFixture {
  std::string_view file;
  int halfMoves;  // in the main line
  std::string_view why;
};

// Morphy's Opera Game (mate, O-O-O, Nbd7), Byrne-Fischer (mate by Black,
// O-O, Rfe8+), Tramoyeres-Marin (O-O against O-O-O, names in Spanish),
// Bogoljubov-Alekhine (two promotions written "c1Q+", 0-0 with zeros,
// variations and NAGs).
inline constexpr PgnFixture kImportableGames[] = {
    {"opera-1858.pgn", 33, "a mate by White, queen's side castling"},
    {"byrne-fischer-1956.pgn", 82, "a mate by Black, king's side castling"},
    {"tramoyeres-marin-1932.pgn", 43, "both castlings, accented names"},
    {"bogoljubov-alekhine-1922.pgn", 106, "promotions, variations, NAGs"},
};

// Reinle-Lange ends in a promotion to a knight, which a saved game cannot hold.
inline constexpr std::string_view kUnderpromotionGame = "reinle-lange-1936.pgn";

inline std::filesystem::path PgnFixturePath(std::string_view file) {
  const char* source = std::getenv("ROOKLINE_SOURCE_DIR");
  const std::filesystem::path top =
      source ? std::filesystem::path(source)
             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  return top / "tests" / "data" / "pgn" / std::string(file);
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace rookline::testing

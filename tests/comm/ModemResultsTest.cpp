// The modem's result words as the Local Node reads them from the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/ModemResults.h"

namespace rookline::comm {
namespace {

// Every result the bytes give, in order.
std::vector<ModemResult> Results(std::string_view bytes) {
  ModemResultReader reader;
  std::vector<ModemResult> out;
  for (const char c : bytes)
    if (const ModemResult r = reader.feed(std::uint8_t(c)); r != ModemResult::None)
      out.push_back(r);
  return out;
}

TEST(ModemResults, WordsOnLinesOfTheirOwn) {
  using R = ModemResult;
  struct Case {
    std::string bytes;
    std::vector<R> results;
  } cases[] = {
      {"\r\nCONNECT\r\n", {R::Connect}},
      {"\r\nCONNECT 2400\r\n", {R::Connect}},
      {"\r\nCONNECT 9600/ARQ\r\n", {R::Connect}},
      {"ATDT 555-1234\r\r\nNO CARRIER\r\n", {R::NoCarrier}},
      {"\r\nBUSY\r\n\r\nNO ANSWER\r\n\r\nNO DIALTONE\r\n\r\nERROR\r\n",
       {R::Failed, R::Failed, R::Failed, R::Failed}},
      {"\r\nOK\r\n\r\nRING\r\n", {}},
      {"BUSY\r", {R::Failed}},   // a line end is a CR or an LF
      {"\r\nCONNECT 2400", {}},  // not yet ended
      // Words inside other text are no result.
      {"ATDT CONNECT.example\r", {}},
      {"CONNECTED\r", {}},
      {"xBUSY\r", {}},
      {"NO CARRIERS\r", {}},
      {"connect\r", {}},
      // A line longer than any result is none, even if it ends like one.
      {std::string(60, ' ') + "BUSY\r", {}},
      {"\r\n" + std::string(60, 'x') + "\rBUSY\r", {R::Failed}},
  };
  for (const auto& c : cases) EXPECT_EQ(Results(c.bytes), c.results) << c.bytes;
}

// A command's answer, OK or ERROR, is a line of its own too: not a word
// inside another line, and known only when its line ends.
TEST(ModemResults, CommandRepliesOnLinesOfTheirOwn) {
  using C = CommandReply;
  struct Case {
    std::string bytes;
    std::vector<C> replies;
  } cases[] = {
      {"ATZ\r\r\nOK\r\n", {C::Ok}},
      {"\r\nERROR\r\n", {C::Error}},
      {"OK\r", {C::Ok}},
      {"\r\nOK", {}},  // not yet ended
      {"BOOK\r\nOKAY\r\nAT OK\r\n", {}},
      {"\r\nCONNECT 2400\r\n\r\nNO CARRIER\r\n", {}},
      {std::string(60, ' ') + "OK\r", {}},
  };
  for (const auto& c : cases) {
    ModemResultReader reader;
    std::vector<C> replies;
    for (const char ch : c.bytes) {
      reader.feed(std::uint8_t(ch));
      if (reader.reply() != C::None) replies.push_back(reader.reply());
    }
    EXPECT_EQ(replies, c.replies) << c.bytes;
  }
}

}  // namespace
}  // namespace rookline::comm

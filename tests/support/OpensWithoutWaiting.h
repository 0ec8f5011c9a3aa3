#pragma once
// Runs something that opens a FIFO and fails the test, instead of hanging
// it, when that waits for a writer: after a grace period a writer comes and
// goes, which releases any open() blocked on the FIFO.
#include <filesystem>
#include <functional>

namespace rookline::testing {

// True when `open` returned by itself within the grace period.
bool OpensWithoutWaiting(const std::filesystem::path& fifo, const std::function<void()>& open);

}  // namespace rookline::testing

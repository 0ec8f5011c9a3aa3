/*
 * Holds callers that have yet to prove the line key and hands over the first that does. add()
 * queues a caller, pollFds() and nextDeadline() say when to look again, and service() steps each
 * until it fails, runs out of time or is done.
 */
#include "platform/modem/CallerScreen.h"

#include <algorithm>
#include <string>

#include "platform/event/Clock.h"

namespace rookline::platform {
namespace {

std::string Seconds(Duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

}  // namespace

void CallerScreen::note(std::string_view text) const {
  log_.note("modem: " + std::string(text));
}

void CallerScreen::add(TcpLine caller, const LineKey& key) {
  // Callers stand in order of arrival, so index 0 is the one screened longest.
  if (screening_.size() >= kMaxScreening)
    letGo(0, "room for a newer caller (" + std::to_string(kMaxScreening) +
                 " are screened at once)");
  note("caller from " + caller.peerName() + ": proving the line key");
  screening_.emplace_back(std::move(caller), PrivateRole::Answerer, key, clock_.now(), &answered_);
}

void CallerScreen::letGo(std::size_t which, std::string_view why) {
  note("caller from " + screening_[which].peerName() + " let go: " + std::string(why));
  screening_.erase(screening_.begin() + std::ptrdiff_t(which));
}

void CallerScreen::letEveryCallerGo(std::string_view why) {
  while (!screening_.empty()) letGo(0, why);
}

TimePoint CallerScreen::deadline(const ProvingLine& proving) const {
  // Both limits count from started(): a first message changes which limit applies but does not
  // restart the time.
  return proving.started() + (proving.spoke() ? kHandshakeTime : kHelloTime);
}

std::unique_ptr<PrivateCall> CallerScreen::service() {
  for (std::size_t i = 0; i < screening_.size();) {
    ProvingLine& proving = screening_[i];
    const ProvingLine::Step step = proving.step();
    if (step == ProvingLine::Step::Failed) {
      letGo(i, proving.why());
      // No ++i here: the erase moved the next caller into slot i.
      continue;
    }
    if (step == ProvingLine::Step::Done) {
      // The caller confirmed last: its call may ring, and the others
      // screened meanwhile find the line in use.
      note("incoming call from " + proving.peerName() + ": private, the key proved");
      // Taken before the erase, which ends proving; erasing before letEveryCallerGo() keeps this
      // caller from being logged as let go.
      std::unique_ptr<PrivateCall> call = proving.takeCall();
      screening_.erase(screening_.begin() + std::ptrdiff_t(i));
      letEveryCallerGo("the line is in use");
      return call;
    }
    // Checked after step(), so a proof completed in this pass counts even when late.
    if (clock_.now() >= deadline(proving)) {
      letGo(i, proving.spoke() ? "the line key was not proved within " + Seconds(kHandshakeTime)
                               : "the line key was not proved: no first message within " +
                                     Seconds(kHelloTime));
      continue;
    }
    ++i;
  }
  return nullptr;
}

void CallerScreen::pollFds(std::vector<pollfd>& out) const {
  // POLLOUT only while something waits to be sent: an idle socket is usually writable and would
  // wake poll() at once.
  for (const ProvingLine& proving : screening_)
    out.push_back({proving.fd(), short(POLLIN | (proving.wantsToSend() ? POLLOUT : 0)), 0});
}

TimePoint CallerScreen::nextDeadline() const {
  TimePoint next = kForever;
  for (const ProvingLine& proving : screening_) next = std::min(next, deadline(proving));
  return next;
}

}  // namespace rookline::platform

#pragma once
// The PC speaker. A terminal has no tone generator, only a bell, so the
// station's speaker turns tones into bell rings: a tone that starts after
// silence rings once, so a double beep rings twice and a sweep of many
// frequencies rings once.
#include <functional>

namespace rookline::platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void startTone(int hertz) = 0;
  virtual void stopTone() = 0;
  // Character 7 written to the screen.
  virtual void bell() = 0;
};

class BellSpeaker final : public Speaker {
 public:
  explicit BellSpeaker(std::function<void()> ring) : ring_(std::move(ring)) {}
  void startTone(int) override {
    if (silent_) ring();
    silent_ = false;
  }
  void stopTone() override { silent_ = true; }
  void bell() override { ring(); }
  int rings() const { return rings_; }

 private:
  void ring() {
    ++rings_;
    if (ring_) ring_();
  }
  std::function<void()> ring_;
  bool silent_ = true;
  int rings_ = 0;
};

}  // namespace rookline::platform

#include "devices/sound/sound_output.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "devices/background_thread.h"
#include "devices/monotonic_clock.h"
#include "devices/sound/no_runtime_directory.h"
#include "devices/sound/sound_thread.h"
#include "devices/sound/waiting_tones.h"

// What the game's thread and the sound thread share; the sound thread keeps it alive, so a
// thread left behind at exit never touches freed memory.
struct SoundOutput::Shared {
  std::mutex lock;
  // A tone arrived, a stream broke, a stop was asked, or the thread finished.
  std::condition_variable wake;
  WaitingTones inbox;
  bool poked = false;  // a stream asked to be looked at
  bool stopping = false;
  bool finished = false;
};

namespace {

// While no other thread runs, the environment may still be changed.
std::shared_ptr<SoundOutput::Shared> BeforeTheThread() {
  KeepPulseAudioFromMakingARuntimeDirectory();
  return std::make_shared<SoundOutput::Shared>();
}

void Run(const std::shared_ptr<SoundOutput::Shared>& shared) {
  BlockAsynchronousSignals();
  // A stream that breaks says so from its library's thread.
  SoundThread sound(SoundBackEnds(), [weak = std::weak_ptr<SoundOutput::Shared>(shared)] {
    if (const auto held = weak.lock()) {
      std::lock_guard<std::mutex> hold(held->lock);
      held->poked = true;
      held->wake.notify_all();
    }
  });
  std::vector<Tone> arrived;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(shared->lock);
      const auto ready = [&] {
        return shared->stopping || shared->poked || !shared->inbox.empty();
      };
      const double wake = sound.NextWake();
      if (wake == SoundThread::kNever) {
        shared->wake.wait(hold, ready);
      } else {
        shared->wake.wait_for(hold, std::chrono::duration<double>(wake - MonotonicNow()), ready);
      }
      if (shared->stopping) break;
      shared->poked = false;
      shared->inbox.TakeAll(arrived);
    }
    sound.Step(arrived, MonotonicNow());
    arrived.clear();
  }
}

}  // namespace

SoundOutput::SoundOutput()
    : shared_(BeforeTheThread()), thread_([shared = shared_] {
        Run(shared);
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->finished = true;
        shared->wake.notify_all();
      }) {}

SoundOutput::~SoundOutput() {
  std::unique_lock<std::mutex> hold(shared_->lock);
  shared_->stopping = true;
  shared_->wake.notify_all();
  const bool finished = shared_->wake.wait_for(
      hold, std::chrono::duration<double>(kMostExitWaitSeconds), [&] { return shared_->finished; });
  hold.unlock();
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();  // stuck in the device: the process ends without it
    MarkThreadLeftBehind();
  }
}

void SoundOutput::Schedule(const Tone& tone) {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->inbox.Put(tone);
  }
  shared_->wake.notify_all();
}

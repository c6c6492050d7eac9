// The refresher runs its job away from the asker, and no ask is lost or run twice over: an ask
// during a run makes exactly one more run, asks together make one.
#include "app/state/list_refresher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;

// A job that holds each run until it is let go, and tells how many runs began and ended.
class HeldJob {
  public:
    void run() {
        std::unique_lock lock(mutex_);
        ++began_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return let_go_ >= began_; });
        ++ended_;
        changed_.notify_all();
    }
    void let_go() {
        std::lock_guard lock(mutex_);
        ++let_go_;
        changed_.notify_all();
    }
    // Waits (at most 30 s) until `runs` runs have begun and `done` have ended.
    bool reaches(int runs, int done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return began_ >= runs && ended_ >= done; });
    }
    int began() {
        std::lock_guard lock(mutex_);
        return began_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int began_ = 0;
    int ended_ = 0;
    int let_go_ = 0;
};

TEST(ListRefresher, RunsOnAThreadOfItsOwnWhileTheAskerGoesOn) {
    HeldJob job;
    std::thread::id ran_on;
    ListRefresher refresher([&] {
        ran_on = std::this_thread::get_id();
        job.run();
    });
    refresher.request();  // returns although the run is held
    ASSERT_TRUE(job.reaches(1, 0));
    job.let_go();
    ASSERT_TRUE(job.reaches(1, 1));
    EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(ListRefresher, AsksDuringARunMakeOneMoreRunAndNoMore) {
    HeldJob job;
    ListRefresher refresher([&] { job.run(); });
    refresher.request();
    ASSERT_TRUE(job.reaches(1, 0));
    refresher.request();
    refresher.request();
    job.let_go();
    ASSERT_TRUE(job.reaches(2, 1));
    job.let_go();
    ASSERT_TRUE(job.reaches(2, 2));
    std::this_thread::sleep_for(50ms);  // a third run would have begun by now
    EXPECT_EQ(job.began(), 2);
}

TEST(ListRefresher, GoingAwayWaitsForTheRunUnderWay) {
    HeldJob job;
    bool finished = false;
    {
        ListRefresher refresher([&] {
            job.run();
            finished = true;
        });
        refresher.request();
        ASSERT_TRUE(job.reaches(1, 0));
        job.let_go();
    }
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace qv

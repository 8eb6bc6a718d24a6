/*
 * Checks Event and ThreadMessageQueue. An event made with false resets after releasing one Wait,
 * while one made with true stays set until Reset; Wait takes a timeout, and 0 only polls. The
 * queue keeps posting order, Take never blocks, Wait blocks up to its timeout, and WakeFd is
 * readable exactly while a message waits.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/sync.h"
#include "platform/thread_queue.h"

#include <poll.h>

TEST(Event, AutoResetReleasesOneWait) {
  platform::Event e(false);
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0)) << "auto reset";
}

TEST(Event, ManualResetStaysSet) {
  platform::Event e(true);
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));
  e.Reset();
  EXPECT_FALSE(e.Wait(10));
}

TEST(Event, WakesAWaiterInAnotherThread) {
  platform::Event e(false);
  std::thread t([&] { e.Set(); });
  EXPECT_TRUE(e.Wait(5000));
  t.join();
}

TEST(ThreadMessageQueue, KeepsOrderAndTimesOut) {
  platform::ThreadMessageQueue q;
  platform::ThreadMessage m;
  EXPECT_FALSE(q.Wait(m, 10));
  // wParam and lParam follow msg, and Post(2) leaves them out.
  q.Post(1, 10, -10);
  q.Post(2);
  ASSERT_TRUE(q.Take(m));
  EXPECT_EQ(m.msg, 1u);
  EXPECT_EQ(m.wParam, 10u);
  EXPECT_EQ(m.lParam, -10);
  ASSERT_TRUE(q.Take(m));
  EXPECT_EQ(m.msg, 2u);
  EXPECT_FALSE(q.Take(m));
}

TEST(ThreadMessageQueue, WakeFdIsReadableExactlyWhileMessagesWait) {
  platform::ThreadMessageQueue q;
  auto readable = [&] {
    pollfd p{q.WakeFd(), POLLIN, 0};
    // A timeout of 0 makes poll answer at once without waiting.
    return poll(&p, 1, 0) == 1;
  };
  EXPECT_FALSE(readable());
  q.Post(7);
  q.Post(8);
  EXPECT_TRUE(readable());
  platform::ThreadMessage m;
  q.Take(m);
  EXPECT_TRUE(readable()) << "one message still waits";
  q.Take(m);
  EXPECT_FALSE(readable());
}

TEST(ThreadMessageQueue, PostFromAnotherThreadWakesWait) {
  platform::ThreadMessageQueue q;
  std::thread t([&] { q.Post(42); });
  platform::ThreadMessage m;
  EXPECT_TRUE(q.Wait(m, 5000));
  EXPECT_EQ(m.msg, 42u);
  t.join();
}

/*
 * Tests TSendRing, a ring of data blocks each tagged with a socket number. The tests check that
 * blocks come out in the order they went in, even across the index wrap. They also check that the
 * ring holds 31 blocks, that both push-when-full and pop-when-empty return -1, and that 1024 bytes
 * is the largest block accepted.
 */
#include "comm/net/send_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> Block(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i);
  return b;
}

}  // namespace

TEST(SendRing, HoldsThirtyOneBlocksInOrderAcrossTheWrap) {
  TSendRing ring;
  std::uint8_t buffer[TSendRing::kBlockSize];
  // Move the indexes part of the way round first, so the filling wraps.
  for (int i = 0; i < 20; ++i) {
    auto b = Block(3, static_cast<std::uint8_t>(i));
    ASSERT_EQ(ring.PushSend(i, 3, b.data()), 0);
    std::int32_t socket = 0, length = sizeof buffer;
    ASSERT_EQ(ring.PopSend(&socket, &length, buffer), 0);
  }
  EXPECT_TRUE(ring.IsEmpty());
  for (int i = 0; i < 31; ++i) {
    // Block i has length i+1 and bytes counting up from i, so each popped block can be checked for
    // both length and content.
    auto b = Block(static_cast<std::size_t>(i + 1), static_cast<std::uint8_t>(i));
    ASSERT_EQ(ring.PushSend(100 + i, i + 1, b.data()), 0) << i;
  }
  auto extra = Block(1, 0);
  EXPECT_TRUE(ring.IsFull());
  // A 32nd push is refused while the ring is full.
  EXPECT_EQ(ring.PushSend(999, 1, extra.data()), -1);
  for (int i = 0; i < 31; ++i) {
    std::int32_t socket = 0, length = sizeof buffer;
    ASSERT_EQ(ring.PopSend(&socket, &length, buffer), 0);
    EXPECT_EQ(socket, 100 + i);
    ASSERT_EQ(length, i + 1);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + length),
              Block(static_cast<std::size_t>(i + 1), static_cast<std::uint8_t>(i)));
  }
  std::int32_t socket = 0, length = sizeof buffer;
  EXPECT_EQ(ring.PopSend(&socket, &length, buffer), -1);
}

TEST(SendRing, BlockSizeLimits) {
  TSendRing ring;
  auto big = Block(1025, 7);
  // 1025 bytes is over the limit, so the push fails and the ring stays empty.
  EXPECT_EQ(ring.PushSend(1, 1025, big.data()), -1);
  EXPECT_TRUE(ring.IsEmpty());
  EXPECT_EQ(ring.PushSend(1, 1024, big.data()), 0);

  // A buffer too small for the block: the block is taken all the same, and its length told.
  std::uint8_t small[10];
  std::int32_t socket = 0, length = sizeof small;
  // The pop reports -1 but still removes the block, giving back its length and socket.
  EXPECT_EQ(ring.PopSend(&socket, &length, small), -1);
  EXPECT_EQ(length, 1024);
  EXPECT_EQ(socket, 1);
  EXPECT_TRUE(ring.IsEmpty());
}

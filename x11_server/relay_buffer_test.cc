#include "x11_server/relay_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// Appends text to buffer with the given descriptors.
void Append(RelayBuffer* buffer, const std::string& text, std::vector<int> fds = {}) {
  std::size_t room = 0;
  char* at = PrepareToAppend(buffer, &room);
  ASSERT_LE(text.size(), room);
  text.copy(at, text.size());
  NoteAppended(buffer, text.size(), std::move(fds));
}

// Returns a descriptor of /dev/null to pass around.
int OpenDescriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Returns true when fd is open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(RelayBufferTest, DescriptorsLeaveWithTheFirstByteOfTheirChunkInOrder) {
  RelayBuffer buffer = MakeRelayBuffer(64);
  const int first = OpenDescriptor();
  const int second = OpenDescriptor();
  Append(&buffer, "abc");
  Append(&buffer, "defg", {first});
  Append(&buffer, "hi", {second});
  Append(&buffer, "jk");
  // Up to the first chunk with descriptors, then that chunk with them, then the next.
  SendPlan plan = PlanSend(buffer);
  EXPECT_EQ(std::string(plan.data, plan.size), "abc");
  EXPECT_TRUE(plan.fds.empty());
  NoteSent(&buffer, 3);
  plan = PlanSend(buffer);
  EXPECT_EQ(std::string(plan.data, plan.size), "defg");
  EXPECT_EQ(plan.fds, std::vector<int>{first});
  // A partial write takes the descriptors along; the rest goes without them.
  NoteSent(&buffer, 2);
  EXPECT_FALSE(IsOpen(first));
  plan = PlanSend(buffer);
  EXPECT_EQ(std::string(plan.data, plan.size), "fg");
  EXPECT_TRUE(plan.fds.empty());
  NoteSent(&buffer, 2);
  plan = PlanSend(buffer);
  EXPECT_EQ(std::string(plan.data, plan.size), "hijk");
  EXPECT_EQ(plan.fds, std::vector<int>{second});
  NoteSent(&buffer, 4);
  EXPECT_FALSE(IsOpen(second));
  EXPECT_EQ(PendingBytes(buffer), 0u);
  EXPECT_EQ(PlanSend(buffer).size, 0u);
}

TEST(RelayBufferTest, ABufferFillsToItsCapacityAndMakesRoomAgain) {
  RelayBuffer buffer = MakeRelayBuffer(8);
  EXPECT_EQ(FreeSpace(buffer), 8u);
  Append(&buffer, "12345678");
  EXPECT_EQ(FreeSpace(buffer), 0u);
  NoteSent(&buffer, 5);
  EXPECT_EQ(FreeSpace(buffer), 5u);
  // No room is left behind the pending bytes, so they move to the front.
  Append(&buffer, "ABCDE");
  EXPECT_EQ(PendingText(buffer), "678ABCDE");
  // With room behind them they stay where they are.
  RelayBuffer large = MakeRelayBuffer(16);
  Append(&large, "1234");
  NoteSent(&large, 2);
  std::size_t room = 0;
  PrepareToAppend(&large, &room);
  EXPECT_EQ(room, 12u);
  Append(&large, "ABCDEFGHIJKL");
  EXPECT_EQ(PendingText(large), "34ABCDEFGHIJKL");
  EXPECT_EQ(FreeSpace(large), 2u);
  PrepareToAppend(&large, &room);
  EXPECT_EQ(room, 2u);
}

TEST(RelayBufferTest, AReplacedSetupKeepsTheDescriptorsAfterIt) {
  RelayBuffer buffer = MakeRelayBuffer(64);
  const int within = OpenDescriptor();
  const int after = OpenDescriptor();
  Append(&buffer, "SETUP", {within});
  Append(&buffer, "xx");
  Append(&buffer, "req", {after});
  ASSERT_TRUE(ReplaceLeadingBytes(&buffer, 7, "NEW-SETUP-LONGER"));
  EXPECT_EQ(PendingText(buffer), "NEW-SETUP-LONGERreq");
  SendPlan plan = PlanSend(buffer);
  EXPECT_EQ(std::string(plan.data, plan.size), "NEW-SETUP-LONGER");
  EXPECT_EQ(plan.fds, std::vector<int>{within});
  NoteSent(&buffer, plan.size);
  plan = PlanSend(buffer);
  EXPECT_EQ(std::string(plan.data, plan.size), "req");
  EXPECT_EQ(plan.fds, std::vector<int>{after});
  EXPECT_FALSE(ReplaceLeadingBytes(&buffer, 1, std::string(70, 'x')));
  DiscardRelayBuffer(&buffer);
  EXPECT_FALSE(IsOpen(after));
}

}  // namespace

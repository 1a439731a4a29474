// The relay on real sockets: a relay in a child process between this test, as the client, and
// a listening socket of this test, as the display behind it.
#include "x11_server/relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/descriptor_passing.h"
#include "platform/quit_signals.h"
#include "x11_server/display_socket.h"
#include "x11_server/x11_setup.h"

namespace {

// Returns a listening Unix socket at path.
int Listen(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_EQ(listen(fd, 16), 0);
  return fd;
}

// Returns a connection to the socket at path, or -1.
int Connect(const std::string& path) {
  std::string problem;
  int error = 0;
  return ConnectToFirst(ResolveEndpoints({{DisplayEndpoint::Kind::kPath, path, 0}}, &problem), 5, &error);
}

// Returns true when fd has something to read (or has ended) within seconds.
bool Readable(int fd, double seconds) {
  struct pollfd wait = {fd, POLLIN, 0};
  return poll(&wait, 1, static_cast<int>(seconds * 1000)) == 1;
}

// Reads exactly n bytes (with the descriptors that come along) from fd within 5 s; fewer when
// the stream ends.
std::string ReadBytes(int fd, std::size_t n, std::vector<int>* fds = nullptr) {
  std::string bytes;
  while (bytes.size() < n && Readable(fd, 5)) {
    char buffer[65536];
    std::vector<int> got;
    bool lost = false;
    const ssize_t count = ReceiveWithDescriptors(fd, buffer, std::min(sizeof(buffer), n - bytes.size()), &got, &lost);
    if (count <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
    if (fds != nullptr) fds->insert(fds->end(), got.begin(), got.end());
  }
  return bytes;
}

// Returns true when the peer of fd has closed it within seconds.
bool ClosedByPeer(int fd, double seconds) {
  if (!Readable(fd, seconds)) return false;
  char byte;
  return read(fd, &byte, 1) <= 0;
}

class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillon-relay.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    behind_ = Listen(folder_ + "/behind");
    front_ = Listen(folder_ + "/front");
    fcntl(front_, F_SETFL, fcntl(front_, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    if (relay_ > 0) {
      kill(relay_, SIGTERM);
      int status = 0;
      waitpid(relay_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the relay did not end on SIGTERM";
    }
    close(behind_);
    close(front_);
    std::filesystem::remove_all(folder_);
  }
  // Runs the relay in a child with limits, presenting cookie to the display behind.
  void StartRelay(const RelayLimits& limits, const std::string& cookie) {
    relay_ = fork();
    if (relay_ == 0) {
      WatchQuitSignals();
      signal(SIGPIPE, SIG_IGN);
      DisplayContact behind;
      std::string problem;
      behind.display = ":behind";
      behind.targets = ResolveEndpoints({{DisplayEndpoint::Kind::kPath, folder_ + "/behind", 0}}, &problem);
      behind.authName = cookie.empty() ? "" : kMitMagicCookie;
      behind.authData = cookie;
      const RelayOutcome outcome = RunRelay({front_}, behind, limits, ":front", [] { return std::string(); });
      _exit(outcome.end == RelayEnd::kQuitSignal ? 0 : 1);
    }
  }
  // Returns the connection behind that the relay makes for a client, or -1 within 5 s.
  int AcceptBehind() {
    if (!Readable(behind_, 5)) return -1;
    return accept(behind_, nullptr, nullptr);
  }
  std::string folder_;
  int behind_ = -1;
  int front_ = -1;
  pid_t relay_ = 0;
};

TEST_F(RelayTest, TheSetupTakesTheCookieAndEverythingElsePassesBothWays) {
  StartRelay(RelayLimits(), "0123456789abcdef");
  const int client = Connect(folder_ + "/front");
  ASSERT_GE(client, 0);
  const std::string setup = ComposeClientSetup('B', 11, 0, kMitMagicCookie, "the client's own");
  // The setup in two parts, and a request right behind it.
  ASSERT_EQ(write(client, setup.data(), 5), 5);
  ASSERT_EQ(write(client, setup.data() + 5, setup.size() - 5), static_cast<ssize_t>(setup.size() - 5));
  ASSERT_EQ(write(client, "REQUEST1", 8), 8);
  const int upstream = AcceptBehind();
  ASSERT_GE(upstream, 0);
  const std::string expected = ComposeClientSetup('B', 11, 0, kMitMagicCookie, "0123456789abcdef");
  EXPECT_EQ(ReadBytes(upstream, expected.size() + 8), expected + "REQUEST1");
  // A large answer comes back whole, past every buffer.
  std::string answer(3 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<char>(i * 7);
  const pid_t writer = fork();
  if (writer == 0) {
    std::size_t sent = 0;
    while (sent < answer.size()) {
      const ssize_t n = write(upstream, answer.data() + sent, answer.size() - sent);
      if (n <= 0) _exit(1);
      sent += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  EXPECT_EQ(ReadBytes(client, answer.size()) == answer, true);
  waitpid(writer, nullptr, 0);
  // The client's end closes the connection behind.
  close(client);
  EXPECT_TRUE(ClosedByPeer(upstream, 5));
  close(upstream);
}

TEST_F(RelayTest, DescriptorsGoAlongWithTheirBytesBothWays) {
  StartRelay(RelayLimits(), "");
  const int client = Connect(folder_ + "/front");
  ASSERT_GE(client, 0);
  const std::string setup = ComposeClientSetup('l', 11, 0, "", "");
  ASSERT_EQ(write(client, setup.data(), setup.size()), static_cast<ssize_t>(setup.size()));
  const int upstream = AcceptBehind();
  ASSERT_GE(upstream, 0);
  EXPECT_EQ(ReadBytes(upstream, setup.size()), setup);
  // Client to display: two requests, each with a pipe's end; each descriptor must come with
  // the first byte of its own request, not before and not after.
  int first[2], second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  ASSERT_EQ(SendWithDescriptors(client, "AAAA", 4, {first[1]}), 4);
  ASSERT_EQ(SendWithDescriptors(client, "BBBB", 4, {second[1]}), 4);
  close(first[1]);
  close(second[1]);
  std::vector<int> got;
  EXPECT_EQ(ReadBytes(upstream, 4, &got), "AAAA");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(write(got[0], "1", 1), 1);
  char byte = 0;
  EXPECT_EQ(read(first[0], &byte, 1), 1);
  EXPECT_EQ(byte, '1');
  close(got[0]);
  got.clear();
  EXPECT_EQ(ReadBytes(upstream, 4, &got), "BBBB");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(write(got[0], "2", 1), 1);
  EXPECT_EQ(read(second[0], &byte, 1), 1);
  EXPECT_EQ(byte, '2');
  close(got[0]);
  // Display to client: a reply with a descriptor (as MIT-SHM's create_segment sends one).
  int third[2];
  ASSERT_EQ(pipe(third), 0);
  ASSERT_EQ(SendWithDescriptors(upstream, "REPLY", 5, {third[1]}), 5);
  close(third[1]);
  got.clear();
  EXPECT_EQ(ReadBytes(client, 5, &got), "REPLY");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(write(got[0], "3", 1), 1);
  EXPECT_EQ(read(third[0], &byte, 1), 1);
  close(got[0]);
  // The relay keeps no copy: once the client's copy is closed, the pipe has no writer left.
  EXPECT_EQ(read(third[0], &byte, 1), 0);
  for (int fd : {first[0], second[0], third[0], client, upstream}) close(fd);
}

TEST_F(RelayTest, SlowSetupsOddBytesAndTooManyClientsAreClosed) {
  RelayLimits limits;
  limits.setupSeconds = 0.5;
  limits.maxConnections = 2;
  StartRelay(limits, "");
  // No byte order byte: closed at once, nothing reaches the display behind.
  const int odd = Connect(folder_ + "/front");
  ASSERT_EQ(write(odd, "GET / HTTP/1.0\r\n", 16), 16);
  EXPECT_TRUE(ClosedByPeer(odd, 5));
  close(odd);
  // A client that sends part of its setup only is closed once its time is up.
  const int slow = Connect(folder_ + "/front");
  ASSERT_EQ(write(slow, "l\0", 2), 2);
  EXPECT_FALSE(ClosedByPeer(slow, 0.2));
  EXPECT_TRUE(ClosedByPeer(slow, 5));
  close(slow);
  EXPECT_FALSE(Readable(behind_, 0.1));
  // Two clients at once are served; a third is closed.
  const int one = Connect(folder_ + "/front");
  const int two = Connect(folder_ + "/front");
  EXPECT_FALSE(ClosedByPeer(two, 0.2));
  const int three = Connect(folder_ + "/front");
  EXPECT_TRUE(ClosedByPeer(three, 5));
  for (int fd : {one, two, three}) close(fd);
}

}  // namespace

#include "x11_server/relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>

#include "platform/descriptor_passing.h"
#include "platform/event_wait.h"
#include "platform/peer_user.h"
#include "platform/quit_signals.h"
#include "platform/wait_bound.h"
#include "x11_server/display_socket.h"
#include "x11_server/relay_buffer.h"
#include "x11_server/server_log.h"
#include "x11_server/x11_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where a connection stands.
enum class Phase {
  kSetup,       // reading the client's setup
  kConnecting,  // the connection to the display behind is on its way
  kRelaying     // passing bytes both ways
};

// One client and its connection to the display behind.
struct Connection {
  int client = -1;
  int upstream = -1;
  Phase phase = Phase::kSetup;
  std::size_t target = 0;  // the target being tried
  Clock::time_point deadline;
  RelayBuffer toUpstream;
  RelayBuffer toClient;
  bool clientEnded = false;
  bool upstreamEnded = false;
  bool closed = false;
};

// What the loop keeps between wake-ups.
struct RelayState {
  const DisplayContact* behind = nullptr;
  RelayLimits limits;
  std::string ownDisplay;
  std::list<Connection> connections;
  Clock::time_point acceptPausedUntil{};
  LogThrottle refusedUser;
  LogThrottle refusedCount;
  LogThrottle failures;
};

// Closes both sockets and every descriptor still on its way.
void CloseConnection(Connection* connection) {
  if (connection->closed) return;
  if (connection->client >= 0) close(connection->client);
  if (connection->upstream >= 0) close(connection->upstream);
  connection->client = connection->upstream = -1;
  DiscardRelayBuffer(&connection->toUpstream);
  DiscardRelayBuffer(&connection->toClient);
  connection->closed = true;
}

// Accepts what waits on listener: this user's clients join the connections, others are closed.
void AcceptClients(RelayState* state, int listener) {
  // A few at a time, so that a flood cannot starve the connections being served.
  for (int i = 0; i < 16; ++i) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the client waits in the queue until some are free again.
        state->acceptPausedUntil = DeadlineAfter(0.1);
        LogThrottled(&state->failures, state->ownDisplay + " cannot accept a client now (" +
                                           std::string(std::strerror(errno)) + ")");
      }
      return;
    }
    uid_t peer = 0;
    const int peerError = GetPeerEffectiveUser(fd, &peer);
    if (peerError != 0 || peer != geteuid()) {
      LogThrottled(&state->refusedUser,
                   state->ownDisplay + " refused a connection of " +
                       (peerError != 0 ? "an unknown user (" + std::string(std::strerror(peerError)) + ")"
                                       : "user " + std::to_string(peer)) +
                       ": only user " + std::to_string(geteuid()) + " may use it");
      close(fd);
      continue;
    }
    if (state->connections.size() >= state->limits.maxConnections) {
      LogThrottled(&state->refusedCount, state->ownDisplay + " refused a client: " +
                                             std::to_string(state->limits.maxConnections) +
                                             " clients are connected already");
      close(fd);
      continue;
    }
    if (!MakeNonBlockingAndCloseOnExec(fd)) {
      close(fd);
      continue;
    }
    Connection connection;
    connection.client = fd;
    connection.deadline = DeadlineAfter(state->limits.setupSeconds);
    connection.toUpstream = MakeRelayBuffer(state->limits.bufferBytes);
    connection.toClient = MakeRelayBuffer(state->limits.bufferBytes);
    state->connections.push_back(std::move(connection));
  }
}

// Starts the connection to the display behind at the current target, stepping to the next
// target while they refuse; false when none is left.
bool ConnectUpstream(RelayState* state, Connection* connection) {
  const std::vector<SocketTarget>& targets = state->behind->targets;
  int error = ENOENT;
  for (; connection->target < targets.size(); ++connection->target) {
    const StartedConnection started = StartConnection(targets[connection->target]);
    if (started.fd < 0) {
      error = started.error;
      continue;
    }
    connection->upstream = started.fd;
    connection->phase = started.inProgress ? Phase::kConnecting : Phase::kRelaying;
    connection->deadline = DeadlineAfter(state->limits.connectSeconds);
    return true;
  }
  LogThrottled(&state->failures, state->ownDisplay + " could not reach " +
                                     state->behind->display + " for a client (" +
                                     std::strerror(error) + "); the client is closed");
  return false;
}

// Reads what the source socket has into buffer; returns false when the connection must close
// (an error, or descriptors that were lost), and sets *ended at the end of the stream.
bool ReadInto(RelayState* state, int source, RelayBuffer* buffer, bool* ended) {
  while (FreeSpace(*buffer) > 0 && buffer->descriptorCount < state->limits.maxPendingDescriptors) {
    std::size_t room = 0;
    char* at = PrepareToAppend(buffer, &room);
    std::vector<int> fds;
    bool lost = false;
    const ssize_t n = ReceiveWithDescriptors(source, at, room, &fds, &lost);
    if (lost) {
      for (int fd : fds) close(fd);
      LogThrottled(&state->failures, state->ownDisplay +
                                         " lost file descriptors passed on a connection (too "
                                         "many open); the connection is closed");
      return false;
    }
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) {
      for (int fd : fds) close(fd);
      *ended = true;
      return true;
    }
    NoteAppended(buffer, static_cast<std::size_t>(n), std::move(fds));
    // A short read means the socket is empty for now; another call would only say EAGAIN.
    if (static_cast<std::size_t>(n) < room) return true;
  }
  return true;
}

// Writes what buffer holds to destination as far as it takes it; false on an error.
bool WriteFrom(RelayBuffer* buffer, int destination) {
  while (PendingBytes(*buffer) > 0) {
    const SendPlan plan = PlanSend(*buffer);
    const ssize_t n = SendWithDescriptors(destination, plan.data, plan.size, plan.fds);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    NoteSent(buffer, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < plan.size) return true;
  }
  return true;
}

// Looks at the setup the client has sent so far; once it is whole, puts the display's own
// authorization in its place and starts the connection behind. False when it must close.
bool AdvanceSetup(RelayState* state, Connection* connection) {
  const ClientSetup setup = ParseClientSetup(PendingText(connection->toUpstream));
  if (setup.state == SetupState::kInvalid) {
    LogThrottled(&state->failures, state->ownDisplay +
                                       " closed a client whose first byte is no X11 byte order");
    return false;
  }
  if (setup.state == SetupState::kIncomplete) return !connection->clientEnded;
  const std::string rewritten =
      RewriteClientSetup(setup, state->behind->authName, state->behind->authData);
  if (!ReplaceLeadingBytes(&connection->toUpstream, setup.length, rewritten)) return false;
  return ConnectUpstream(state, connection);
}

// Finishes a connection behind that was on its way, or tries the next target; false when it
// must close.
bool FinishConnecting(RelayState* state, Connection* connection) {
  const int error = ConnectionResult(connection->upstream);
  if (error == 0) {
    connection->phase = Phase::kRelaying;
    return true;
  }
  close(connection->upstream);
  connection->upstream = -1;
  ++connection->target;
  return ConnectUpstream(state, connection);
}

// Handles what poll reported for one connection; false when it must close.
bool ServeConnection(RelayState* state, Connection* connection, short clientEvents,
                     short upstreamEvents) {
  const short readable = POLLIN | POLLHUP | POLLERR;
  if ((clientEvents & readable) != 0 && !connection->clientEnded) {
    if (!ReadInto(state, connection->client, &connection->toUpstream, &connection->clientEnded)) {
      return false;
    }
    if (connection->phase == Phase::kSetup) {
      if (!AdvanceSetup(state, connection)) return false;
      // A connection behind that was made at once takes the setup in this same round.
      upstreamEvents = 0;
    }
  }
  if (connection->phase == Phase::kConnecting) {
    if (upstreamEvents == 0) return true;
    if (!FinishConnecting(state, connection)) return false;
    if (connection->phase != Phase::kRelaying) return true;
  }
  if (connection->phase != Phase::kRelaying) return true;
  if (!WriteFrom(&connection->toUpstream, connection->upstream)) return false;
  if ((upstreamEvents & readable) != 0 && !connection->upstreamEnded) {
    if (!ReadInto(state, connection->upstream, &connection->toClient, &connection->upstreamEnded)) {
      return false;
    }
  }
  if (!WriteFrom(&connection->toClient, connection->client)) return false;
  // One side has gone and everything it sent has been passed on: nothing more can come.
  if (connection->clientEnded && PendingBytes(connection->toUpstream) == 0) return false;
  if (connection->upstreamEnded && PendingBytes(connection->toClient) == 0) return false;
  return true;
}

// Returns the events to wait for on one side's socket: reading while the buffer it fills has
// room for bytes and descriptors, writing while the buffer it drains holds bytes.
short SideInterest(const RelayState& state, bool ended, const RelayBuffer& fills, const RelayBuffer& drains) {
  short events = 0;
  if (!ended && FreeSpace(fills) > 0 && fills.descriptorCount < state.limits.maxPendingDescriptors) {
    events |= POLLIN;
  }
  if (PendingBytes(drains) > 0) events |= POLLOUT;
  return events;
}

// Returns the events to wait for on the client's socket.
short ClientInterest(const RelayState& state, const Connection& connection) {
  return SideInterest(state, connection.clientEnded, connection.toUpstream, connection.toClient);
}

// Returns the events to wait for on the socket to the display behind.
short UpstreamInterest(const RelayState& state, const Connection& connection) {
  if (connection.upstream < 0) return 0;
  if (connection.phase == Phase::kConnecting) return POLLOUT;
  return SideInterest(state, connection.upstreamEnded, connection.toClient, connection.toUpstream);
}

}  // namespace

RelayOutcome RunRelay(const std::vector<int>& listeners, const DisplayContact& behind,
                      const RelayLimits& limits, const std::string& ownDisplay,
                      const std::function<std::string()>& backendEnded) {
  RelayState state;
  state.behind = &behind;
  state.limits = limits;
  state.ownDisplay = ownDisplay;
  RelayOutcome outcome;
  std::vector<struct pollfd> waits;
  while (true) {
    if (QuitSignal() != 0) {
      outcome.end = RelayEnd::kQuitSignal;
      break;
    }
    const std::string ended = backendEnded();
    if (!ended.empty()) {
      outcome.end = RelayEnd::kBackendEnded;
      outcome.why = ended;
      break;
    }
    // The wait: the listeners unless accepting is paused, then two entries a connection. A
    // socket with nothing to wait for is left out (a negative descriptor), so a hang-up that
    // cannot be acted on yet does not wake the loop again and again.
    const Clock::time_point now = Clock::now();
    const bool accepting = now >= state.acceptPausedUntil;
    waits.clear();
    for (int listener : listeners) waits.push_back({accepting ? listener : -1, POLLIN, 0});
    Clock::time_point wake = now + std::chrono::seconds(1);
    if (!accepting && state.acceptPausedUntil < wake) wake = state.acceptPausedUntil;
    for (const Connection& connection : state.connections) {
      const short clientEvents = ClientInterest(state, connection);
      const short upstreamEvents = UpstreamInterest(state, connection);
      waits.push_back({clientEvents != 0 ? connection.client : -1, clientEvents, 0});
      waits.push_back({upstreamEvents != 0 ? connection.upstream : -1, upstreamEvents, 0});
      if (connection.phase != Phase::kRelaying && connection.deadline < wake) {
        wake = connection.deadline;
      }
    }
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
    const int ready = PollUnlessQuit(waits.data(), static_cast<nfds_t>(waits.size()),
                                     static_cast<int>(timeout.count() < 0 ? 0 : timeout.count() + 1));
    if (ready < 0) {
      outcome.end = RelayEnd::kFailed;
      outcome.why = ownDisplay + " cannot wait for its clients (" + std::strerror(errno) + ")";
      break;
    }
    // Connections first (the entries after the listeners), then new clients.
    std::size_t at = listeners.size();
    const Clock::time_point after = Clock::now();
    for (Connection& connection : state.connections) {
      const short clientEvents = waits[at].revents;
      const short upstreamEvents = waits[at + 1].revents;
      at += 2;
      const bool keep = ServeConnection(&state, &connection, clientEvents, upstreamEvents);
      if (!keep) {
        CloseConnection(&connection);
      } else if (connection.phase != Phase::kRelaying && after >= connection.deadline) {
        LogThrottled(&state.failures,
                     ownDisplay + (connection.phase == Phase::kSetup
                                       ? " closed a client that did not send its setup in time"
                                       : " closed a client: " + behind.display +
                                             " did not take its connection in time"));
        CloseConnection(&connection);
      }
    }
    state.connections.remove_if([](const Connection& connection) { return connection.closed; });
    for (std::size_t i = 0; i < listeners.size(); ++i) {
      if ((waits[i].revents & POLLIN) != 0) AcceptClients(&state, listeners[i]);
    }
  }
  for (Connection& connection : state.connections) CloseConnection(&connection);
  return outcome;
}

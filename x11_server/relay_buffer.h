// One direction of a relayed connection: the bytes read from one socket and not yet written to
// the other, and the file descriptors that came with them, each kept with the first byte of the
// chunk it arrived with so that it leaves with that byte, never later and never out of order.
#ifndef QUILLON_X11_SERVER_RELAY_BUFFER_H_
#define QUILLON_X11_SERVER_RELAY_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Descriptors that arrived with the byte at stream position position.
struct PendingDescriptors {
  uint64_t position = 0;
  std::vector<int> fds;
};

// Bytes and descriptors on their way, in a buffer of fixed capacity.
struct RelayBuffer {
  std::size_t capacity = 0;
  std::vector<char> bytes;   // allocated at the first append, then kept
  std::size_t start = 0;     // the first byte not yet written
  std::size_t end = 0;       // past the last byte read
  uint64_t sentPosition = 0; // stream position of bytes[start]
  std::deque<PendingDescriptors> descriptors;
  std::size_t descriptorCount = 0;
};

// Returns an empty buffer that holds at most capacity bytes.
RelayBuffer MakeRelayBuffer(std::size_t capacity);

// Returns how many bytes wait to be written.
std::size_t PendingBytes(const RelayBuffer& buffer);

// Returns how many more bytes can be read into the buffer now.
std::size_t FreeSpace(const RelayBuffer& buffer);

// Returns where the next bytes go and in *room how many fit there (above 0 whenever FreeSpace
// is). The pending bytes move to the front only when the room behind them has shrunk below a
// quarter of the capacity, so each byte is moved at most a few times, however the reads and
// writes interleave.
char* PrepareToAppend(RelayBuffer* buffer, std::size_t* room);

// Records n bytes that were read to where PrepareToAppend pointed (n > 0), with the
// descriptors that came with them; the buffer takes those descriptors over.
void NoteAppended(RelayBuffer* buffer, std::size_t n, std::vector<int> fds);

// What to write next: the bytes up to the next chunk that carries descriptors, and the
// descriptors of the chunk that starts here (empty when none does).
struct SendPlan {
  const char* data = nullptr;
  std::size_t size = 0;
  std::vector<int> fds;
};

// Returns the next write for the buffer; size 0 when nothing waits.
SendPlan PlanSend(const RelayBuffer& buffer);

// Records that n bytes (n > 0) of the last plan were written, and with them that plan's
// descriptors, whose copies here are then closed.
void NoteSent(RelayBuffer* buffer, std::size_t n);

// Replaces the first oldLength pending bytes (nothing written yet) by replacement, keeping the
// descriptors in place: those within the replaced bytes go with its first byte. Returns false
// when the result would not fit.
bool ReplaceLeadingBytes(RelayBuffer* buffer, std::size_t oldLength, const std::string& replacement);

// Returns the pending bytes as a string (for reading a setup).
std::string PendingText(const RelayBuffer& buffer);

// Closes every descriptor the buffer still holds, and empties it.
void DiscardRelayBuffer(RelayBuffer* buffer);

#endif  // QUILLON_X11_SERVER_RELAY_BUFFER_H_

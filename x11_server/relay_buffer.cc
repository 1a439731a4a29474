/*
 * A fixed-capacity byte queue for one direction of a relayed connection, with received file
 * descriptors pinned to stream positions. Each read goes through PrepareToAppend and then
 * NoteAppended, and each write through PlanSend and then NoteSent, so the buffer always knows
 * which bytes and descriptors have left. sentPosition counts every byte written over the buffer's
 * life, so descriptor positions stay valid when bytes move inside the array. ReplaceLeadingBytes
 * rewrites the not-yet-sent start, and DiscardRelayBuffer closes whatever descriptors remain.
 */
#include "x11_server/relay_buffer.h"

#include <unistd.h>

#include <cstring>

RelayBuffer MakeRelayBuffer(std::size_t capacity) {
  RelayBuffer buffer;
  buffer.capacity = capacity;
  return buffer;
}

std::size_t PendingBytes(const RelayBuffer& buffer) { return buffer.end - buffer.start; }

std::size_t FreeSpace(const RelayBuffer& buffer) { return buffer.capacity - PendingBytes(buffer); }

char* PrepareToAppend(RelayBuffer* buffer, std::size_t* room) {
  // The array is sized lazily, so a buffer that never receives data holds no memory.
  if (buffer->bytes.size() != buffer->capacity) buffer->bytes.resize(buffer->capacity);
  if (buffer->start == buffer->end) {
    buffer->start = buffer->end = 0;
  } else if (buffer->start > 0 && buffer->capacity - buffer->end < buffer->capacity / 4 + 1) {
    std::memmove(buffer->bytes.data(), buffer->bytes.data() + buffer->start, PendingBytes(*buffer));
    buffer->end -= buffer->start;
    buffer->start = 0;
  }
  *room = buffer->capacity - buffer->end;
  return buffer->bytes.data() + buffer->end;
}

void NoteAppended(RelayBuffer* buffer, std::size_t n, std::vector<int> fds) {
  if (!fds.empty()) {
    buffer->descriptorCount += fds.size();
    // The chunk's position is the stream position of its first new byte, which is sentPosition
    // plus the bytes already pending.
    buffer->descriptors.push_back({buffer->sentPosition + PendingBytes(*buffer), std::move(fds)});
  }
  buffer->end += n;
}

SendPlan PlanSend(const RelayBuffer& buffer) {
  SendPlan plan;
  plan.size = PendingBytes(buffer);
  if (plan.size == 0) return plan;
  plan.data = buffer.bytes.data() + buffer.start;
  if (buffer.descriptors.empty()) return plan;
  auto next = buffer.descriptors.begin();
  // If the front chunk starts at the first unwritten byte, its descriptors ride on this write.
  if (next->position == buffer.sentPosition) {
    plan.fds = next->fds;
    ++next;
  }
  // Stop before the next chunk that carries descriptors: they must leave with its first byte.
  if (next != buffer.descriptors.end()) {
    plan.size = static_cast<std::size_t>(next->position - buffer.sentPosition);
  }
  return plan;
}

void NoteSent(RelayBuffer* buffer, std::size_t n) {
  // A chunk at sentPosition was part of the last plan, and any write of n > 0 carried its
  // descriptors, so the buffer's copies can be closed.
  if (!buffer->descriptors.empty() &&
      buffer->descriptors.front().position == buffer->sentPosition) {
    for (int fd : buffer->descriptors.front().fds) close(fd);
    buffer->descriptorCount -= buffer->descriptors.front().fds.size();
    buffer->descriptors.pop_front();
  }
  buffer->start += n;
  buffer->sentPosition += n;
}

bool ReplaceLeadingBytes(RelayBuffer* buffer, std::size_t oldLength, const std::string& replacement) {
  const std::size_t pending = PendingBytes(*buffer);
  if (oldLength > pending || pending - oldLength + replacement.size() > buffer->capacity) {
    return false;
  }
  // The tail is copied out first because a longer replacement written at the front would overwrite
  // it in place.
  std::string rest(buffer->bytes.data() + buffer->start + oldLength, pending - oldLength);
  if (buffer->bytes.size() != buffer->capacity) buffer->bytes.resize(buffer->capacity);
  std::memcpy(buffer->bytes.data(), replacement.data(), replacement.size());
  std::memcpy(buffer->bytes.data() + replacement.size(), rest.data(), rest.size());
  buffer->start = 0;
  buffer->end = replacement.size() + rest.size();
  // Positions after the replaced bytes shift by the change in length; those inside them move
  // to the first byte, and chunks that end up at one position are joined.
  std::deque<PendingDescriptors> moved;
  for (PendingDescriptors& chunk : buffer->descriptors) {
    // In the test, "SETUP" with a descriptor, then "xx", then "req" with one at offset 7, is
    // replaced over 7 bytes by 16. Offset 0 maps to 0, and offset 7 maps to 7 - 7 + 16 = 16.
    const uint64_t offset = chunk.position - buffer->sentPosition;
    chunk.position = buffer->sentPosition +
                     (offset < oldLength ? 0 : offset - oldLength + replacement.size());
    if (!moved.empty() && moved.back().position == chunk.position) {
      moved.back().fds.insert(moved.back().fds.end(), chunk.fds.begin(), chunk.fds.end());
    } else {
      moved.push_back(std::move(chunk));
    }
  }
  buffer->descriptors = std::move(moved);
  return true;
}

std::string PendingText(const RelayBuffer& buffer) {
  if (PendingBytes(buffer) == 0) return "";
  return std::string(buffer.bytes.data() + buffer.start, PendingBytes(buffer));
}

void DiscardRelayBuffer(RelayBuffer* buffer) {
  for (const PendingDescriptors& chunk : buffer->descriptors) {
    for (int fd : chunk.fds) close(fd);
  }
  buffer->descriptors.clear();
  buffer->descriptorCount = 0;
  buffer->start = buffer->end = 0;
}

/*
 * Loads a PE file in two steps. It first reads and parses at most the first kHeaderWindow bytes,
 * then uses the parsed section table to learn where the image ends and keeps only the bytes up to
 * that point. ReadPeFile does this with pread on an open descriptor, while ReadPeBytes applies the
 * same cut to bytes already in memory. Both share ParseOrProblem, which sorts a header failure
 * into a problem kind by its message, and both refuse an image that ends past kPeFileLimit.
 */
#include "pe/pe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// Says why open or read failed, telling apart the errors a person can act on.
std::string WhyUnreadable(int error) {
  switch (error) {
    case ENOENT:
    // ENOTDIR counts as a missing file: some component of the path is not a folder.
    case ENOTDIR: return "cannot be read: no such file";
    case EACCES:
    case EPERM: return "cannot be read: permission denied";
    case ELOOP: return "cannot be read: its symbolic links go round in a circle";
    case EISDIR: return "cannot be read: it is a folder";
    default: return std::string("cannot be read: ") + std::strerror(error);
  }
}

// Appends the bytes of fd from bytes->size() on until it holds `end` bytes or the file ends;
// returns the errno of a failed read, or 0.
int ReadUpTo(int fd, std::uint64_t end, std::string* bytes) {
  char buffer[65536];
  while (bytes->size() < end) {
    // Each call reads at most 64 KiB at an offset equal to the bytes already held, so a retry or a
    // short read resumes where it stopped. For example, end 200000 from empty takes reads of
    // 65536, 65536, 65536 and 3392.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, end - bytes->size()));
    const ssize_t got = pread(fd, buffer, want, static_cast<off_t>(bytes->size()));
    // A read interrupted by a signal is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    // A zero read means the file ended before end, as when it shrank after fstat; the bytes read
    // so far are kept and no error is returned.
    if (got == 0) break;
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
  return 0;
}

PeReading Problem(PeProblem problem, const std::string& why) {
  PeReading reading;
  reading.problem = problem;
  reading.why = why;
  return reading;
}

std::string TooLarge(std::uint64_t end) {
  return "too large: its headers and sections take " + std::to_string(end) + " bytes, more than the " +
         std::to_string(kPeFileLimit >> 20) + " MiB this reader takes";
}

// Returns the reading of headers parsed from bytes, or its problem.
PeReading ParseOrProblem(const std::string& bytes) {
  std::string why;
  std::optional<PeHeaders> headers = ParsePeHeaders(bytes, &why);
  if (headers) {
    PeReading reading;
    reading.file.headers = *headers;
    return reading;
  }
  // ParsePeHeaders starts its damage messages with "damaged:"; any other message means the file
  // has no PE header.
  return Problem(why.compare(0, 8, "damaged:") == 0 ? PeProblem::kDamaged : PeProblem::kNotWindowsProgram, why);
}

}  // namespace

PeReading ReadPeBytes(std::string bytes) {
  // Headers are parsed from the first MiB only, just as ReadPeFile would have read them.
  PeReading reading = ParseOrProblem(bytes.substr(0, kHeaderWindow));
  if (reading.problem != PeProblem::kNone) return reading;
  const std::uint64_t end = std::min<std::uint64_t>(ImageEndOf(reading.file.headers), bytes.size());
  if (end > kPeFileLimit) return Problem(PeProblem::kTooLarge, TooLarge(end));
  bytes.resize(static_cast<std::size_t>(end));
  reading.file.bytes = std::move(bytes);
  return reading;
}

PeReading ReadPeFile(const std::string& path) {
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer; the regular-file check below then
  // turns such files away.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Problem(PeProblem::kUnreadable, WhyUnreadable(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return Problem(PeProblem::kUnreadable, WhyUnreadable(error));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return Problem(PeProblem::kUnreadable,
                   S_ISDIR(info.st_mode) ? WhyUnreadable(EISDIR) : "cannot be read: it is no regular file");
  }
  const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
  std::string bytes;
  // The first read stops at the header window or at the file size, whichever is smaller.
  int error = ReadUpTo(fd, std::min<std::uint64_t>(fileSize, kHeaderWindow), &bytes);
  PeReading reading = error != 0 ? Problem(PeProblem::kUnreadable, WhyUnreadable(error)) : ParseOrProblem(bytes);
  if (reading.problem == PeProblem::kNone) {
    const std::uint64_t end = std::min(ImageEndOf(reading.file.headers), fileSize);
    if (end > kPeFileLimit) {
      reading = Problem(PeProblem::kTooLarge, TooLarge(end));
    } else if (end < bytes.size()) {
      bytes.resize(static_cast<std::size_t>(end));
    } else if ((error = ReadUpTo(fd, end, &bytes)) != 0) {
      reading = Problem(PeProblem::kUnreadable, WhyUnreadable(error));
    }
  }
  // The descriptor is closed on every path after a successful open.
  close(fd);
  if (reading.problem == PeProblem::kNone) reading.file.bytes = std::move(bytes);
  return reading;
}

// The launcher's standard streams and SIGPIPE: a closed descriptor 0, 1 or 2 would be taken by
// the next file the launcher opens (the instance file's lock above all), and a message written
// to a reader that has gone would end the launcher in the middle of its clean-up.
#ifndef QUILLON_PLATFORM_STANDARD_STREAMS_H_
#define QUILLON_PLATFORM_STANDARD_STREAMS_H_

// Opens /dev/null on each of descriptors 0 to 2 that is closed; returns false when one is
// closed and /dev/null cannot be put there.
bool OpenClosedStandardStreams();

// Sets SIGPIPE to be ignored, so that a write to a pipe or socket whose reader has gone fails
// with EPIPE instead of ending this process (the commands it starts get the default back);
// returns false when the system refuses.
bool IgnoreBrokenPipes();

// Both of the above, the first step of a launcher; returns false when either failed.
bool PrepareStandardStreams();

#endif  // QUILLON_PLATFORM_STANDARD_STREAMS_H_

// The standard descriptors at start-up.
#pragma once

namespace tv {

// Which of descriptors 0, 1 and 2 were closed when the process started.
struct ClosedStdStreams {
  bool in = false, out = false, err = false;
};

// Opens the null device on each of descriptors 0 to 2 that is closed, so the
// next file or socket opened can never take its number and receive output
// meant for the terminal. Call first thing, before anything is opened.
ClosedStdStreams AttachNullToClosedStdStreams();

}  // namespace tv

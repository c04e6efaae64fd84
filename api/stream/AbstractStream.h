#pragma once

// What every transmit stream offers, whichever server runs it (a port's stream
// on a traffic server, a Roamling's stream on a Hubstead): how many frames it
// sends, how far apart, after how long a wait, and the reset of its transmit
// counters. No state and no behaviour of its own: each implementation sends its
// own commands and keeps its own copy of the settings.
//
// Threads: the interpreter's thread only.

namespace API {

class StreamResultHistory;
class StreamResultSnapshot;

class AbstractStream {
public:
    virtual ~AbstractStream() {}

    // The count of frames sent per start; -1 asks for frames until stopped.
    // The setter sends it, waits, then keeps the value (a refused value
    // leaves the copy as it was); the getter sends nothing.
    virtual long long NumberOfFramesGet() const = 0;
    virtual void NumberOfFramesSet(long long count) = 0;
    // The gap between the starts of consecutive frames, in nanoseconds. The
    // setter sends it, waits, then keeps the value; the getter sends nothing.
    virtual long long InterFrameGapGet() const = 0;
    virtual void InterFrameGapSet(long long gapNs) = 0;
    // How long the stream waits between its start and its first frame, in
    // nanoseconds. The setter sends it, waits, then keeps the value; the
    // getter sends nothing.
    virtual long long InitialTimeToWaitGet() const = 0;
    virtual void InitialTimeToWaitSet(long long waitNs) = 0;

    // Resets the stream's transmit counters on its server and waits.
    virtual void ResultClear() = 0;

    // The stream's cumulative transmit counters and their sampled history,
    // owned by the stream; each implementation says when it makes them anew.
    virtual StreamResultSnapshot* ResultGet() = 0;
    virtual StreamResultHistory* ResultHistoryGet() = 0;
};

} // namespace API

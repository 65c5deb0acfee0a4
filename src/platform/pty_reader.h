#pragma once
// Reads a pseudo-terminal's master into a bounded buffer that the user-interface thread takes
// from. After a quiet spell the owner reads the master itself (`take`), so that an echo reaches the
// screen without a hop between threads; as soon as output keeps coming, a thread of its own reads,
// so that the child keeps running while the interface parses and paints. Once the buffer is full
// the thread stops reading, so a child that writes faster than the interface takes is held back by
// the kernel: nothing is lost and memory stays bounded. Exactly one side reads at a time, and
// every read is appended in order.
//
// The reader thread touches only the master (reads), its two pipes and the buffer under the lock;
// everything else, writes to the master included, stays on the thread that owns the reader.

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>

class PtyReader {
public:
    // Starts reading `master` (non-blocking, owned by the caller, open until this is destroyed).
    PtyReader(int master, qsizetype limit);
    ~PtyReader();
    PtyReader(const PtyReader &) = delete;
    PtyReader &operator=(const PtyReader &) = delete;

    bool isValid() const { return _ready[0] >= 0 && _wake[0] >= 0; }
    // Readable while output waits to be taken, once the terminal has closed and all was taken, or
    // when reading has come back to the owner.
    int readyDescriptor() const { return _ready[0]; }

    struct Taken {
        QByteArray bytes;
        bool more = false;        // output is still waiting after these bytes
        bool closed = false;      // the terminal closed and nothing is left
        bool threadReads = false; // the thread reads: the owner need not watch the master
        bool handedOver = false;  // reading just passed to the thread: call `startReading` soon
    };
    // At most `most` bytes, oldest first. When the owner reads, what the master holds now is read
    // first and reading passes to the thread; the thread resumes if it had stopped on a full buffer.
    Taken take(qsizetype most);
    // Wakes the thread after a hand-over; left to the owner so that it comes once the bytes are on
    // the screen (a thread woken at once can take the processor the echo is being painted on).
    void startReading() { _wakeReader(); }
    qsizetype buffered() const;

    // Stops the thread, then reads on the calling thread what the terminal holds now (without
    // waiting and past the limit): the child has ended and its last output must all be taken.
    void stopAndDrain();

private:
    void _run();
    void _stop();
    void _append(const char *bytes, qsizetype size, bool closed);
    void _signalReadyLocked();
    void _wakeReader();

    const int _master;
    const qsizetype _limit;
    int _ready[2] = {-1, -1}; // reader → owner: output waits
    int _wake[2] = {-1, -1};  // owner → reader: stop, or room again
    std::atomic<bool> _stopping = false;

    // The thread allocates nothing: memory a thread allocates stays in its own heap arena once
    // freed, and with a reader per tab those arenas add up. It reads into `_gather` and appends
    // into room the owner reserved in `_buffer` before handing reading over.
    QByteArray _gather;

    mutable std::mutex _lock;
    QByteArray _buffer;
    qsizetype _taken = 0; // bytes at the front of `_buffer` already taken
    bool _closed = false;
    bool _readySignalled = false;
    bool _held = false;        // the reader waits for room
    bool _threadReads = false; // otherwise the owner reads, in `take`

    std::thread _thread;
};

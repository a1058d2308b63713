#pragma once
// Splits the bytes received on one connection into the hello (or the
// server's answer to it) and the frames after it. Knows nothing of sockets.
#include "net/session.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace net {

class FrameReader {
public:
    // What the peer sends first: a client's hello (server side) or the
    // server's answer (client side).
    enum class Start { Hello, Answer };

    struct Item {
        enum class Kind { None, Hello, Answer, Frame, Bad };
        Kind kind = Kind::None;
        std::string_view name;              // Hello: application id; Frame: channel
        const std::uint8_t* payload = nullptr;
        std::size_t size = 0;
        const char* problem = nullptr;      // Bad: what was wrong
    };

    explicit FrameReader(Start start);

    // Room for `n` more bytes at the end of the buffer; commit() then says how
    // many were stored. Views from next() stay valid until the next reserve().
    std::uint8_t* reserve(std::size_t n);
    void commit(std::size_t n);
    void append(const std::uint8_t* data, std::size_t size);

    // The next complete item, None while more bytes are needed. After Bad the
    // stream is broken and every further call returns Bad.
    Item next();

    std::size_t buffered() const { return end_ - pos_; }

private:
    enum class Stage { Hello, Answer, Frames, Broken };

    Item bad(const char* problem);
    bool magicMismatch() const;
    Item nextHello();
    Item nextAnswer();
    Item nextFrame();

    Stage stage_;
    const char* brokenBy_ = nullptr;
    Bytes buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

} // namespace net

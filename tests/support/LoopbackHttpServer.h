#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

/**
    A tiny HTTP/1.1 server for tests, listening on 127.0.0.1 at a free port chosen
    by the system, answering on a thread of its own until it is destroyed. It never
    reaches beyond the loopback interface.

    Each path answers with the reply registered for it (404 "not found" for any
    other path), one request per connection ("Connection: close"). A reply can
    leave out its Content-Length (the end of the body is then the closed
    connection), break the connection after some bytes, stall after some bytes
    with the connection held open, trickle the body in pieces, or never answer
    at all. Held connections close when the server is destroyed.

    serve, url and the counters may be called from any thread.
*/
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        juce::MemoryBlock body;
        /** False: no Content-Length header; the closed connection ends the body. */
        bool sendContentLength = true;
        /** At least 0: after this many body bytes the server stops sending (the
            header still announces the whole body). */
        int bytesBeforeStop = -1;
        /** With bytesBeforeStop: true closes the connection there (a dropped
            download), false holds it open without sending more (a stalled one). */
        bool closeAtStop = true;
        /** Reads the request and then says nothing, holding the connection. */
        bool neverAnswer = false;
        /** Above 0: the body goes out in pieces of this many bytes with
            pauseMs between them (a slow server), so a client can be stopped in
            the middle of a transfer. The server answers one connection at a
            time: it stops trickling when the client hangs up or the server is
            destroyed. */
        int chunkSize = 0;
        int pauseMs = 0;
    };

    /** A complete reply with a text body. */
    static Reply text (int status, const juce::String& body);
    /** A complete reply with a binary body. */
    static Reply bytes (int status, const juce::MemoryBlock& body, bool sendContentLength = true);
    /** A complete reply with a binary body sent in pieces, with a pause after each. */
    static Reply trickled (int status, const juce::MemoryBlock& body, int chunkSize, int pauseMs);

    /** Bytes of the given size from a seeded generator: a body whose every byte
        counts, standing for an installer. */
    static juce::MemoryBlock seededBody (size_t size, juce::int64 seed)
    {
        juce::MemoryBlock body (size);
        juce::Random random (seed);
        for (size_t i = 0; i < size; ++i)
            body[i] = (char) random.nextInt (256);
        return body;
    }

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    /** False when no listening socket could be made. */
    bool isListening() const noexcept { return listening; }
    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>" followed by the path (which starts with "/"). */
    juce::String url (const juce::String& path) const;

    /** Answers requests for the path with the reply from now on. */
    void serve (const juce::String& path, Reply reply);

    /** Requests received for a path, and in all. */
    int requestsFor (const juce::String& path) const;
    int totalRequests() const;

private:
    void run() override;
    void answer (std::unique_ptr<juce::StreamingSocket> connection);

    juce::StreamingSocket listener;
    bool listening = false;
    int port = 0;

    juce::CriticalSection lock;
    std::map<juce::String, Reply> replies;
    std::map<juce::String, int> requestCounts;
    int requestCount = 0;

    // Only the server thread touches these until it has stopped.
    std::vector<std::unique_ptr<juce::StreamingSocket>> heldConnections;
};

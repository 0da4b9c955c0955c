/*
 * Serves canned HTTP replies to a client in the same test process. The test registers replies by
 * path while the server thread accepts one connection at a time, reads the request, copies the
 * matching reply and sends it as its fields direct. The lock guards the replies and the counters,
 * which both sides use. A connection closes when its pointer goes out of scope, unless it is moved
 * to the held list, which lives until destruction.
 */
#include "LoopbackHttpServer.h"

#include <csignal>

namespace
{
    const char* reasonOf (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 301: return "Moved Permanently";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }

    /** Sends everything or gives up (the client may have gone away). The socket
        is non-blocking after readRequestPath, so a full send buffer is waited out
        rather than taken for a failure. */
    bool sendAll (juce::StreamingSocket& socket, const void* data, int size)
    {
        auto* bytes = static_cast<const char*> (data);
        int failures = 0;

        while (size > 0)
        {
            const auto sent = socket.write (bytes, size);
            if (sent <= 0)
            {
                // Up to three failures in a row are waited out, each for at most two seconds; the
                // fourth gives up. Any progress resets the count, so a slow reader is not cut off.
                if (++failures > 3 || socket.waitUntilReady (false, 2000) != 1)
                    return false;
                continue;
            }

            failures = 0;
            bytes += sent;
            size -= sent;
        }

        return true;
    }

    /** The path of the request line "GET <path> HTTP/1.1", or an empty text when
        the request did not arrive within two seconds. */
    juce::String readRequestPath (juce::StreamingSocket& socket)
    {
        juce::MemoryBlock received;
        const auto end = juce::Time::getMillisecondCounter() + 2000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            const auto text = received.toString();
            // The blank line marks the end of the headers, so a request split over several reads
            // is gathered first. "GET /a HTTP/1.1" then gives "/a".
            if (text.contains ("\r\n\r\n"))
                return text.upToFirstOccurrenceOf ("\r\n", false, false).fromFirstOccurrenceOf (" ", false, false)
                    .upToFirstOccurrenceOf (" ", false, false);

            // Short waits let the loop check its deadline again while the client is silent.
            if (socket.waitUntilReady (true, 50) != 1)
                continue;

            char buffer[1024];
            const auto count = socket.read (buffer, (int) sizeof (buffer), false);
            // The client closed or the read failed; the empty path makes answer drop the
            // connection without counting it.
            if (count <= 0)
                break;

            received.append (buffer, (size_t) count);
        }

        return {};
    }
} // namespace

LoopbackHttpServer::Reply LoopbackHttpServer::text (int status, const juce::String& body)
{
    Reply reply;
    reply.status = status;
    reply.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::bytes (int status, const juce::MemoryBlock& body, bool sendContentLength)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.sendContentLength = sendContentLength;
    return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::trickled (int status, const juce::MemoryBlock& body, int chunkSize,
                                                        int pauseMs)
{
    auto reply = bytes (status, body);
    reply.chunkSize = chunkSize;
    reply.pauseMs = pauseMs;
    return reply;
}

LoopbackHttpServer::LoopbackHttpServer()
    : juce::Thread ("loopback HTTP server")
{
    // A client that hangs up while the server writes must not end the test
    // process with SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);

    // Port 0 lets the system pick a free port, so the real number has to be read back from the
    // socket.
    listening = listener.createListener (0, "127.0.0.1");
    port = listening ? listener.getBoundPort() : 0;

    if (listening)
        startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread has to stop first, because it uses the held connections and the listener without
    // the lock.
    stopThread (5000);
    heldConnections.clear();
    listener.close();
}

juce::String LoopbackHttpServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

void LoopbackHttpServer::serve (const juce::String& path, Reply reply)
{
    const juce::ScopedLock sl (lock);
    replies[path] = std::move (reply);
}

int LoopbackHttpServer::requestsFor (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    const auto found = requestCounts.find (path);
    return found != requestCounts.end() ? found->second : 0;
}

int LoopbackHttpServer::totalRequests() const
{
    const juce::ScopedLock sl (lock);
    return requestCount;
}

void LoopbackHttpServer::run()
{
    while (! threadShouldExit())
    {
        // The 50 ms limit lets the loop notice a request to exit even when no client connects.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        if (auto* connection = listener.waitForNextConnection())
            answer (std::unique_ptr<juce::StreamingSocket> (connection));
    }
}

void LoopbackHttpServer::answer (std::unique_ptr<juce::StreamingSocket> connection)
{
    const auto path = readRequestPath (*connection);
    if (path.isEmpty())
        return;

    Reply reply = text (404, "not found");
    {
        // Counting comes before sending, so a client that has its reply is already in the
        // counters, unknown paths included. The reply is copied so that a slow transfer runs
        // without the lock and does not block serve or the counters.
        const juce::ScopedLock sl (lock);
        ++requestCount;
        ++requestCounts[path];

        const auto found = replies.find (path);
        if (found != replies.end())
            reply = found->second;
    }

    if (reply.neverAnswer)
    {
        // Returning without this move would destroy the socket, and the client would see a closed
        // connection instead of silence.
        heldConnections.push_back (std::move (connection));
        return;
    }

    juce::String header;
    header << "HTTP/1.1 " << reply.status << " " << reasonOf (reply.status) << "\r\n"
           << "Content-Type: application/octet-stream\r\n";
    if (reply.sendContentLength)
        header << "Content-Length: " << (juce::int64) reply.body.getSize() << "\r\n";
    header << "Connection: close\r\n\r\n";

    if (! sendAll (*connection, header.toRawUTF8(), (int) header.getNumBytesAsUTF8()))
        return;

    const auto bodySize = (int) reply.body.getSize();
    // With a body of 1000 bytes, a stop at 300 sends 300 while the header still announces 1000; a
    // stop at 5000 sends all 1000, and a stop at 0 sends the header alone.
    const auto toSend = reply.bytesBeforeStop >= 0 ? juce::jmin (reply.bytesBeforeStop, bodySize) : bodySize;
    if (reply.chunkSize > 0)
    {
        auto* body = static_cast<const char*> (reply.body.getData());
        // A body of 1000 bytes in chunks of 400 goes out as 400, 400 and 200, with a pause after
        // the first two.
        for (int sent = 0; sent < toSend && ! threadShouldExit(); sent += reply.chunkSize)
        {
            if (! sendAll (*connection, body + sent, juce::jmin (reply.chunkSize, toSend - sent)))
                return;
            // The thread's own wait ends early when the thread is told to stop, so a long pause
            // does not hold up destruction.
            if (sent + reply.chunkSize < toSend)
                wait (reply.pauseMs);
        }
    }
    else
    {
        sendAll (*connection, reply.body.getData(), toSend);
    }

    // In the other cases the connection closes on return, which also marks the end of a body sent
    // without a length.
    if (reply.bytesBeforeStop >= 0 && ! reply.closeAtStop)
        heldConnections.push_back (std::move (connection));
}

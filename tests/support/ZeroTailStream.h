#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

/**
    A stream of some bytes followed by zeros up to a length of any size, held
    in no memory: a file with a hole, without the disk. It counts the bytes it
    gives, and those it gives once a watched flag is set (reads that start
    after the flag), so a test can see how much a reader read after it was
    asked to stop. Reads may come from one thread while another sets the flag
    and looks at the counts, which outlive the stream (take counts before
    handing the stream over).
*/
class ZeroTailStream : public juce::InputStream
{
public:
    ZeroTailStream (juce::MemoryBlock headBytes, juce::int64 totalLength, const std::atomic<bool>* watchedFlag = nullptr)
        : head (std::move (headBytes)), total (totalLength), watched (watchedFlag)
    {
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, total, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        const auto afterFlag = watched != nullptr && watched->load();
        const auto count = (int) std::min<juce::int64> (std::max (0, maxBytes), total - position);
        auto* bytes = static_cast<char*> (destination);
        const auto headSize = (juce::int64) head.getSize();

        const auto fromHead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, headSize - position);

        if (fromHead > 0)
            std::memcpy (bytes, static_cast<const char*> (head.getData()) + position, (size_t) fromHead);

        std::memset (bytes + fromHead, 0, (size_t) (count - fromHead));

        position += count;
        counts->bytesRead += count;

        if (afterFlag)
            counts->bytesReadAfterFlag += count;

        return count;
    }

    struct Counts
    {
        std::atomic<juce::int64> bytesRead { 0 }, bytesReadAfterFlag { 0 };
    };

    const std::shared_ptr<Counts> counts = std::make_shared<Counts>();

private:
    juce::MemoryBlock head;
    juce::int64 total = 0, position = 0;
    const std::atomic<bool>* watched = nullptr;
};

/*
 * Exercises the row numbers that order the effects in each half's chain, where -1 means not in the
 * chain. Once the processor is prepared, changing a row renumbers both halves so that the used
 * rows run from 0 without gaps, with effects on equal rows staying together. A ScopedStateHold
 * suspends this while several rows are set, and the tests follow holds that nest, overlap across
 * threads or accompany a state restore.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
    using Rows = std::map<EffectType, int>;

    // Rows are applied one by one in the map's key order, not in the order they are written.
    // Outside a hold each step can be renumbered before the next, so sets with gaps need a
    // ScopedStateHold around this call.
    void setRows (ProcessorHarness& h, ChainHalf half, const Rows& rows)
    {
        for (const auto& [type, row] : rows)
            h.setChainRow (half, type, row);
    }

    // Only the keys of the last argument matter: they choose which effects to read, and the rows
    // given with them are ignored. That is why callers may pass 0 for all of them.
    Rows rowsOf (const KalvoraAudioProcessor& p, ChainHalf half, const Rows& which)
    {
        Rows result;
        for (const auto& [type, row] : which)
        {
            juce::ignoreUnused (row);
            result[type] = p.getEffectSlot (half, type).index->get();
            EXPECT_EQ (p.getChainRow (half, type), result[type]); // the array follows the parameter
        }
        return result;
    }

    constexpr auto chorus = EffectType::chorus, delay = EffectType::delay, eq = EffectType::eq,
                   reverb = EffectType::reverb, lofi = EffectType::lofi;
} // namespace

TEST (ChainOrder, ClosesGapsAndKeepsDuplicates)
{
    struct Case
    {
        const char* what;
        Rows set, expected;
    };

    const Case cases[] = {
        { "0, 2, 3", { { chorus, 0 }, { delay, 2 }, { eq, 3 } }, { { chorus, 0 }, { delay, 1 }, { eq, 2 } } },
        { "0, 3 (a gap of two)", { { chorus, 0 }, { delay, 3 } }, { { chorus, 0 }, { delay, 1 } } },
        { "5 alone", { { reverb, 5 } }, { { reverb, 0 } } },
        { "2, 7, 15", { { chorus, 2 }, { delay, 7 }, { reverb, 15 } }, { { chorus, 0 }, { delay, 1 }, { reverb, 2 } } },
        { "duplicates 0, 0", { { chorus, 0 }, { delay, 0 } }, { { chorus, 0 }, { delay, 0 } } },
        { "0, 0, 1", { { chorus, 0 }, { delay, 0 }, { eq, 1 } }, { { chorus, 0 }, { delay, 0 }, { eq, 1 } } },
        { "nothing to do", { { chorus, 1 }, { delay, 0 }, { lofi, 2 } }, { { chorus, 1 }, { delay, 0 }, { lofi, 2 } } },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        {
            // Apply the rows as a preset would, then let renumbering run.
            KalvoraAudioProcessor::ScopedStateHold hold (h.processor);
            setRows (h, ChainHalf::attack, c.set);
            EXPECT_EQ (rowsOf (h.processor, ChainHalf::attack, c.set), c.set) << c.what;
        }
        // With the hold gone, this call asks for the renumbering explicitly. For rows 2, 7 and 15
        // it gives 0, 1 and 2; for 0, 0 and 1 it changes nothing, as duplicates count as one used
        // row.
        h.processor.onChainIndexChanged();
        EXPECT_EQ (rowsOf (h.processor, ChainHalf::attack, c.expected), c.expected) << c.what;
    }
}

TEST (ChainOrder, RemovingAnEffectClosesItsRow)
{
    ProcessorHarness h;
    setRows (h, ChainHalf::sustain, { { chorus, 0 }, { delay, 1 }, { eq, 2 } });
    // Row -1 takes the delay out and leaves a gap at 1, which moves the EQ from 2 to 1.
    h.setChainRow (ChainHalf::sustain, delay, -1);

    EXPECT_EQ (rowsOf (h.processor, ChainHalf::sustain, { { chorus, 0 }, { eq, 0 } }),
               (Rows { { chorus, 0 }, { eq, 1 } }));
    EXPECT_EQ (h.processor.countChainRows (ChainHalf::sustain), 2);
    EXPECT_EQ (h.processor.getChainRow (ChainHalf::sustain, delay), -1);
}

TEST (ChainOrder, NothingIsRenumberedBeforePrepare)
{
    KalvoraAudioProcessor processor;
    EXPECT_FALSE (processor.isStateReady());

    // setValue() takes the normalised 0 to 1 value. Row -1 sits at 0 and each row adds a
    // sixteenth, so row r is (r + 1) / 16: 1/16 is row 0 and 3/16 is row 2.
    processor.getEffectSlot (ChainHalf::attack, chorus).index->setValue (1.0f / 16.0f); // row 0
    processor.getEffectSlot (ChainHalf::attack, delay).index->setValue (3.0f / 16.0f);  // row 2
    EXPECT_EQ (processor.getChainRow (ChainHalf::attack, delay), 2); // collected, not renumbered
    EXPECT_EQ (processor.countChainRows (ChainHalf::attack), 2);

    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (processor.isStateReady());
    EXPECT_EQ (processor.getChainRow (ChainHalf::attack, delay), 2); // prepare itself only collects

    // The first change after preparing also closes the gap left from before: rows 0, 2 and 3
    // become 0, 1 and 2.
    processor.getEffectSlot (ChainHalf::attack, eq).index->setValue (4.0f / 16.0f); // row 3
    EXPECT_EQ (processor.getChainRow (ChainHalf::attack, delay), 1);
    EXPECT_EQ (processor.getChainRow (ChainHalf::attack, eq), 2);
}

TEST (ChainOrder, AChangeInOneHalfRenumbersBoth)
{
    ProcessorHarness h;
    {
        KalvoraAudioProcessor::ScopedStateHold hold (h.processor);
        setRows (h, ChainHalf::attack, { { chorus, 1 }, { delay, 4 } });
        setRows (h, ChainHalf::sustain, { { reverb, 2 }, { eq, 3 } });
    }

    // No hold is active here, so this single change renumbers at once: attack rows 1, 4 and 9
    // become 0, 1 and 2, and sustain rows 2 and 3 become 0 and 1 although nothing there was
    // touched.
    h.setChainRow (ChainHalf::attack, lofi, 9);
    EXPECT_EQ (rowsOf (h.processor, ChainHalf::attack, { { chorus, 0 }, { delay, 0 }, { lofi, 0 } }),
               (Rows { { chorus, 0 }, { delay, 1 }, { lofi, 2 } }));
    EXPECT_EQ (rowsOf (h.processor, ChainHalf::sustain, { { reverb, 0 }, { eq, 0 } }),
               (Rows { { reverb, 0 }, { eq, 1 } }));
}

TEST (ChainOrder, OverlappingStateHoldsKeepRenumberingOffUntilTheLastEnds)
{
    ProcessorHarness h;
    // Holding them by pointer lets the test end them in a chosen order; here the first one taken
    // ends first, which plain scopes could not do.
    auto editorAction = std::make_unique<KalvoraAudioProcessor::ScopedStateHold> (h.processor);
    auto stateRestore = std::make_unique<KalvoraAudioProcessor::ScopedStateHold> (h.processor);
    EXPECT_FALSE (h.processor.isStateReady());

    setRows (h, ChainHalf::attack, { { chorus, 0 }, { delay, 2 } });
    editorAction.reset(); // one actor finishes while the other still runs
    EXPECT_FALSE (h.processor.isStateReady());

    // A row change is what normally sets off renumbering, so rows 0, 2 and 5 staying put shows
    // that the remaining hold still counts.
    h.setChainRow (ChainHalf::attack, eq, 5);
    EXPECT_EQ (h.processor.getChainRow (ChainHalf::attack, delay), 2);
    EXPECT_EQ (h.processor.getChainRow (ChainHalf::attack, eq), 5);

    stateRestore.reset();
    EXPECT_TRUE (h.processor.isStateReady());
    h.processor.onChainIndexChanged();
    EXPECT_EQ (h.processor.getChainRow (ChainHalf::attack, delay), 1);
    EXPECT_EQ (h.processor.getChainRow (ChainHalf::attack, eq), 2);
}

TEST (ChainOrder, HoldsFromManyThreadsBalanceOut)
{
    ProcessorHarness h;
    std::vector<std::thread> threads;
    // Atomic because all four threads may write it at the same time.
    std::atomic<bool> sawReady { false };

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                // The hold lives for one pass of the loop, so the four threads make 8000
                // overlapping starts and ends. The check inside runs while the thread's own hold
                // is alive, whatever the others do.
                KalvoraAudioProcessor::ScopedStateHold hold (h.processor);
                if (h.processor.isStateReady())
                    sawReady = true;
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE (sawReady.load()); // never ready while any hold lives
    // A lost update in the count of holds would leave the processor stuck as not ready, or ready
    // too early.
    EXPECT_TRUE (h.processor.isStateReady());
}

TEST (ChainOrder, RestoringAStateAppliesItsRowsAsStored)
{
    // Applied one INDEX at a time with renumbering running, the stored chain
    // EQ, Chorus over a chain Chorus, Delay would pass through Chorus alone at
    // row 1, be renumbered to 0 and end as two effects on row 0.
    ProcessorHarness source;
    // The EQ goes first so that no step leaves a gap: Chorus alone on row 1 would be moved to 0
    // before the EQ arrived.
    source.setChainRow (ChainHalf::attack, eq, 0);
    source.setChainRow (ChainHalf::attack, chorus, 1);
    juce::MemoryBlock state;
    source.processor.getStateInformation (state);

    ProcessorHarness target;
    target.setChainRow (ChainHalf::attack, chorus, 0);
    target.setChainRow (ChainHalf::attack, delay, 1);
    target.processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_TRUE (target.processor.isStateReady());
    // The delay was in the target's chain but not in the stored one, so restoring must also set it
    // back to -1 and not just add the stored rows.
    EXPECT_EQ (rowsOf (target.processor, ChainHalf::attack, { { chorus, 0 }, { delay, 0 }, { eq, 0 } }),
               (Rows { { chorus, 1 }, { delay, -1 }, { eq, 0 } }));
}

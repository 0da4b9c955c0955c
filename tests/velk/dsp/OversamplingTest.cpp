/*
 * Checks the order in which an oversampler destroys the stages it owns. Each test stage logs its
 * number and the holder's remaining stage count from its own destructor, so the log shows both the
 * order and whether a stage had left the list before it was deleted.
 */
#include "velk/dsp/Oversampling.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** Records, when destroyed, its number and how many stages its holder still lists. */
    struct RecordingStage : juce::velk::Oversampling::Stage
    {
        RecordingStage (int idToUse, const juce::velk::Oversampling*& holderToWatch, std::vector<std::pair<int, int>>& logToUse)
            : id (idToUse), holder (holderToWatch), log (logToUse)
        {
        }

        ~RecordingStage() override { log.emplace_back (id, holder->getNumStages()); }

        int id;
        const juce::velk::Oversampling*& holder;
        std::vector<std::pair<int, int>>& log;
    };
} // namespace

TEST (Oversampling, DestroysItsStagesLastToFirstEachRemovedBeforeDeletion)
{
    // Declared outside the inner block because the stage destructors still write to the log and
    // read the pointer as that block ends.
    std::vector<std::pair<int, int>> log;
    const juce::velk::Oversampling* watched = nullptr;

    {
        auto holder = std::make_unique<juce::velk::Oversampling> (2, 2);
        watched = holder.get();
        EXPECT_EQ (holder->getOversamplingFactor(), 4);

        for (int id = 0; id < 3; ++id)
            holder->addStage (std::make_unique<RecordingStage> (id, watched, log));
        // A null stage must not be listed: the count stays at 3.
        holder->addStage (nullptr);
        EXPECT_EQ (holder->getNumStages(), 3);

        // Destroyed through the base, as polymorphic owners do.
        std::unique_ptr<juce::velk::Oversampling> owner = std::move (holder);
    }

    // Stage 2 goes first and sees 2 stages left; it would see 3 if it were still listed while
    // being deleted.
    EXPECT_EQ (log, (std::vector<std::pair<int, int>> { { 2, 2 }, { 1, 1 }, { 0, 0 } }));
}

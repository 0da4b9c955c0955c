#pragma once

#include "velk/interface/DialogFunctions.h"

#include <deque>
#include <functional>
#include <vector>

/**
    Replaces the module's message boxes, save choosers, clipboard and file
    hand-over for the life of the object, so that no test opens a window or starts
    a program. Records every box it was asked to show and answers choice boxes
    from a queue of button indices (-1, "closed", when the queue is empty);
    records the files it was asked to start or reveal and the web addresses it was
    asked to open. Restores the real functions when destroyed.

    Choice boxes and save choosers answer inside the call that shows them, unless
    holdAnswers is set: then they wait, in the order they were shown, until the
    test answers them, which is how a test closes the asker while a box is open.
*/
class FakeDialogs
{
public:
    struct Box
    {
        juce::String title, message;
        juce::StringArray buttons;
        /** True for a choice box, whose answer the caller waits for; false for a
            box that only informs. */
        bool modal = false;
    };

    FakeDialogs();
    ~FakeDialogs();

    /** The next choice boxes answer with these button indices, in order. */
    void answerWith (std::initializer_list<int> buttonIndices);

    std::vector<Box> boxes;
    std::deque<int> answers;
    /** What the save choosers answer; File() stands for a cancelled chooser. */
    juce::File fileToSave;

    /** When set, choice boxes and save choosers wait for the answer calls below
        instead of answering at once. */
    bool holdAnswers = false;
    /** The held choice boxes and choosers, oldest first. */
    std::deque<std::function<void (int)>> pendingBoxes;
    std::deque<std::function<void (const juce::File&)>> pendingChoosers;
    /** Answers the oldest held choice box with the next queued index (-1 when
        none is queued). False when no box is held. */
    bool answerPendingBox();
    /** Answers every held save chooser with fileToSave. */
    void answerPendingChoosers();
    juce::File lastProposedFile;
    juce::String lastChooserTitle, lastChooserPatterns;
    int numChooserCalls = 0;
    juce::StringArray clipboard;
    juce::Array<juce::File> startedFiles, revealedFiles;
    juce::StringArray openedUrls;
};

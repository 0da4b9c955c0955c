#pragma once

#include "velk/interface/DialogFunctions.h"

#include <deque>
#include <functional>
#include <vector>

/**
    Replaces the module's message boxes, save choosers, clipboard and file
    hand-over for the life of the object, so that no test opens a window or starts
    a program. Records every box it was asked to show and answers modal boxes from
    a queue of button indices (-1, "closed", when the queue is empty); records the
    files it was asked to start or reveal and the web addresses it was asked to
    open. Restores the real functions when destroyed.
*/
class FakeDialogs
{
public:
    struct Box
    {
        juce::String title, message;
        juce::StringArray buttons;
        bool modal = false;
    };

    FakeDialogs();
    ~FakeDialogs();

    /** The next modal boxes answer with these button indices, in order. */
    void answerWith (std::initializer_list<int> buttonIndices);

    std::vector<Box> boxes;
    std::deque<int> answers;
    /** What the save choosers answer; File() stands for a cancelled chooser. The
        asynchronous chooser answers at once, unless holdAsyncChoosers is set: then
        its answers wait in pendingChoosers until answerPendingChoosers. */
    juce::File fileToSave;
    bool holdAsyncChoosers = false;
    std::vector<std::function<void (const juce::File&)>> pendingChoosers;
    /** Answers every held asynchronous chooser with fileToSave. */
    void answerPendingChoosers();
    juce::File lastProposedFile;
    juce::String lastChooserTitle, lastChooserPatterns;
    int numChooserCalls = 0;
    juce::StringArray clipboard;
    juce::Array<juce::File> startedFiles, revealedFiles;
    juce::StringArray openedUrls;
};

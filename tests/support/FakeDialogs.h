#pragma once

#include "velk/interface/DialogFunctions.h"

#include <deque>
#include <vector>

/**
    Replaces the module's message boxes, save chooser and clipboard for the life
    of the object, so that no test opens a window. Records every box it was asked
    to show and answers modal boxes from a queue of button indices (-1, "closed",
    when the queue is empty). Restores the real functions when destroyed.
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
    /** What the save chooser returns; File() stands for a cancelled chooser. */
    juce::File fileToSave;
    juce::File lastProposedFile;
    juce::String lastChooserTitle, lastChooserPatterns;
    int numChooserCalls = 0;
    juce::StringArray clipboard;
};
